import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// Automatic update checks, contact names and the default export format.
Item {
    objectName: "generalSettingsTab"

    GridLayout {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 24
        columns: 2
        columnSpacing: 12
        rowSpacing: 14

        Item { implicitWidth: 1 }
        PlainCheckBox {
            objectName: "autoUpdatesToggle"
            text: qsTr("Automatically check for updates")
            checked: SettingsViewModel.autoCheckUpdates
            onToggled: SettingsViewModel.autoCheckUpdates = checked
        }

        Item { implicitWidth: 1 }
        PlainCheckBox {
            objectName: "contactNamesToggle"
            text: qsTr("Show names from the backup's address book")
            checked: SettingsViewModel.showContactNames
            onToggled: SettingsViewModel.showContactNames = checked
        }

        Label {
            textFormat: Text.PlainText
            text: qsTr("Default export format")
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            Accessible.ignored: true
        }
        ComboBox {
            id: formatPicker
            objectName: "exportFormatPicker"
            model: SettingsViewModel.exportFormats
            textRole: "text"
            valueRole: "value"
            currentIndex: indexOfValue(SettingsViewModel.defaultExportFormat)
            Component.onCompleted: currentIndex = indexOfValue(SettingsViewModel.defaultExportFormat)
            onActivated: SettingsViewModel.defaultExportFormat = currentValue
            Accessible.role: Accessible.ComboBox
            Accessible.name: qsTr("Default export format")
        }
    }
}
