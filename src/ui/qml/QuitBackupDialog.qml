import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// Asked when the window closes while a backup runs: quitting cancels the backup.
PlainDialog {
    id: dialog
    objectName: "quitBackupDialog"
    signal quitConfirmed()

    title: qsTr("Quit Quorlin?")

    Label {
        objectName: "quitBackupText"
        textFormat: Text.PlainText
        text: qsTr("A backup is running. Quit and cancel it?")
        font: Theme.font(13)
        color: Theme.text
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    footer: DialogButtonBox {
        background: Item {} // the dialog's own white, not a grey band
        padding: 16
        SecondaryActionButton {
            objectName: "keepBackingUpButton"
            text: qsTr("Keep Backing Up")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        PrimaryActionButton {
            objectName: "quitAndCancelButton"
            text: qsTr("Quit")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: dialog.quitConfirmed()
}
