import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// Help › About Quorlin: the name, and the version with its build number as the settings show it.
PlainDialog {
    objectName: "aboutDialog"
    title: qsTr("About Quorlin")
    width: 300

    ColumnLayout {
        spacing: 8

        Label {
            objectName: "aboutDialogName"
            textFormat: Text.PlainText
            text: "Quorlin"
            font: Theme.font(18, Font.Bold)
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Label {
            textFormat: Text.PlainText
            objectName: "aboutDialogVersion"
            text: SettingsViewModel.versionText
            font: Theme.font(13)
            color: Theme.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    footer: DialogButtonBox {
        background: Item {} // the dialog's own ground, not a band of the style's grey
        padding: 16
        PrimaryActionButton {
            objectName: "aboutOkButton"
            text: qsTr("OK")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
