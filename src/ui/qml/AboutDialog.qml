import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// Help › About Quorlin: the name, and the version with its build number as the settings show it.
PlainDialog {
    objectName: "aboutDialog"
    title: qsTr("About Quorlin")
    standardButtons: Dialog.Ok

    ColumnLayout {
        spacing: 8

        Label {
            textFormat: Text.PlainText
            text: "Quorlin"
            font: Theme.font(18, Font.Bold)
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
}
