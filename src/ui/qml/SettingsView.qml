import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The settings window's content: the General, Storage and About tabs.
ColumnLayout {
    id: view
    objectName: "settingsView"
    spacing: 0

    TabBar {
        id: tabs
        objectName: "settingsTabs"
        Layout.fillWidth: true
        Accessible.role: Accessible.PageTabList
        Accessible.name: qsTr("Settings")

        Repeater {
            model: [
                { name: qsTr("General"), symbol: "gearshape", tab: "generalTabButton" },
                { name: qsTr("Storage"), symbol: "externaldrive", tab: "storageTabButton" },
                { name: qsTr("About"), symbol: "info.circle", tab: "aboutTabButton" }
            ]
            TabButton {
                required property var modelData
                objectName: modelData.tab
                text: modelData.name
                // The theme's 16-pixel drawing, sharp at any scale, tinted for the scheme.
                icon.source: Icons.file(modelData.symbol, 16)
                icon.name: icon.source.toString() === "" ? Icons.name(modelData.symbol) : ""
                icon.color: Theme.text
                icon.width: 16
                icon.height: 16
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.name
                Accessible.onPressAction: if (enabled) { checked = true; clicked() }
            }
        }
    }

    StackLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        currentIndex: tabs.currentIndex

        GeneralSettingsTab {}
        StorageSettingsTab {
            id: storage
            // The sizes are walked the first time the tab shows.
            property bool refreshed: false
            onVisibleChanged: if (visible && !refreshed) { refreshed = true; SettingsViewModel.storage.refreshStorageSizes() }
        }
        AboutTab {}
    }
}
