import QtQuick
import QtQuick.Controls
import Quorlin

// The settings window, opened with Settings… (Ctrl+,).
Window {
    id: settings
    objectName: "settingsWindow"
    title: qsTr("Settings")
    width: 480
    height: 320
    minimumWidth: 480
    minimumHeight: 320
    maximumWidth: 480
    maximumHeight: 320
    color: Theme.background

    SettingsView {
        anchors.fill: parent
    }

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: settings.close()
    }
}
