import QtQuick
import QtQuick.Controls
import Quorlin

// Shown when the folder chosen with "Open Backup Folder…" holds no backup or cannot be read.
PlainDialog {
    id: dialog
    objectName: "openFolderErrorDialog"

    // A fixed text width: the message wraps instead of sizing the dialog from its own width.
    contentWidth: 400
    // The dialog's title is its accessible name.
    title: qsTr("Open Backup Folder")

    Connections {
        target: AppState
        function onOpenFolderErrorChanged() {
            if (AppState.openFolderError !== "")
                dialog.open()
        }
    }
    onClosed: AppState.clearOpenFolderError()

    Label {
        objectName: "openFolderErrorText"
        textFormat: Text.PlainText
        width: dialog.availableWidth
        text: AppState.openFolderError
        font: Theme.font(13)
        color: Theme.text
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    footer: DialogButtonBox {
        background: Item {} // the dialog's own white, not a grey band
        padding: 16
        PrimaryActionButton {
            objectName: "openFolderErrorCloseButton"
            text: qsTr("Close")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            Accessible.role: Accessible.Button
            Accessible.name: text
        }
    }
}
