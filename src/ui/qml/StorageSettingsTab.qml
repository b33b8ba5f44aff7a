import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The iMessage-only switch, the sizes of the backups and the cache, and their actions.
Item {
    objectName: "storageSettingsTab"
    readonly property var storage: SettingsViewModel.storage

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 10

        Switch {
            objectName: "imessageOnlyToggle"
            text: qsTr("iMessage-only backup (saves space)")
            checked: SettingsViewModel.imessageOnlyBackup
            onToggled: SettingsViewModel.imessageOnlyBackup = checked
            Accessible.role: Accessible.CheckBox
            Accessible.name: text
            Accessible.onPressAction: if (enabled) { toggle(); toggled() }
            Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
        }
        Text {
            textFormat: Text.PlainText
            Layout.leftMargin: 4
            text: qsTr("Keeps only Messages data and attachments. Recommended.")
            font: Theme.font(12)
            color: Theme.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        RowLayout {
            Layout.topMargin: 8
            Layout.fillWidth: true
            Label { text: qsTr("Backups"); Accessible.ignored: true; textFormat: Text.PlainText }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "backupsSize"
                textFormat: Text.PlainText
                text: storage.backupsSize
                color: Theme.secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Backups: ") + text
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label { text: qsTr("Cache"); Accessible.ignored: true; textFormat: Text.PlainText }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "cacheSize"
                textFormat: Text.PlainText
                text: storage.cacheSize
                color: Theme.secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Cache: ") + text
            }
        }

        RowLayout {
            Layout.topMargin: 8
            spacing: 8
            Button {
                objectName: "revealSupportFolderButton"
                text: qsTr("Reveal in file manager")
                onClicked: storage.revealSupportFolder()
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: if (enabled) clicked()
            }
            Button {
                objectName: "clearCacheButton"
                text: qsTr("Clear cache")
                onClicked: storage.clearCache()
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: if (enabled) clicked()
            }
        }
        Item { Layout.fillHeight: true }
    }
}
