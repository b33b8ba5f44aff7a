import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// "Delete this backup?": shown while a backup awaits confirmation. Closing it in any way
// clears the pending backup.
PlainDialog {
    id: dialog

    // { location, message } of the backup, or null.
    property var pending: null

    signal confirmed(string location)

    title: qsTr("Delete this backup?")
    onPendingChanged: {
        if (pending !== null)
            open()
        else if (opened)
            close()
    }
    closePolicy: Popup.CloseOnEscape
    width: 380

    contentItem: Label {
        objectName: "deleteMessage"
        text: dialog.pending ? dialog.pending.message : ""
        wrapMode: Text.WordWrap
        font: Theme.font(13)
        color: Theme.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    footer: DialogButtonBox {
        background: Item {} // the dialog's own white, not a grey band
        padding: 16
        SecondaryActionButton {
            objectName: "cancelDeleteButton"
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            Accessible.role: Accessible.Button
            Accessible.name: text
        }
        SecondaryActionButton {
            objectName: "confirmDeleteButton"
            text: qsTr("Delete")
            destructive: true
            DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: {
                const location = dialog.pending ? dialog.pending.location : ""
                dialog.close()
                if (location !== "")
                    dialog.confirmed(location)
            }
        }
    }
}
