import QtQuick
import QtQuick.Layouts
import Quorlin

// The program's name, version and purpose.
Item {
    objectName: "aboutTab"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        SymbolIcon { Layout.alignment: Qt.AlignHCenter; symbol: "message.fill"; size: 48; color: Theme.accent }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: "Quorlin"
            font: Theme.font(18, Font.Bold)
            color: Theme.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "aboutVersion"
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: SettingsViewModel.versionText
            font: Theme.font(11)
            color: Theme.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Export iMessage chats from iPhone backups")
            font: Theme.font(11)
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
