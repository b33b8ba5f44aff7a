import QtQuick
import QtQuick.Controls
import Quorlin

// File and Help menus. There is no New Window command: the program has one main window.
MenuBar {
    id: bar
    objectName: "mainMenuBar"

    signal openBackupFolderRequested()
    signal exportAllRequested()
    signal settingsRequested()
    signal aboutRequested()
    signal quitRequested()

    FittedMenu {
        objectName: "fileMenu"
        title: qsTr("&File")
        delegate: CommandMenuItem {}

        Action {
            objectName: "openBackupFolderAction"
            text: qsTr("Open Backup Folder…")
            shortcut: StandardKey.Open
            onTriggered: bar.openBackupFolderRequested()
        }
        Action {
            objectName: "exportAllAction"
            text: qsTr("Export All Conversations…")
            shortcut: "Ctrl+Shift+E"
            onTriggered: bar.exportAllRequested()
        }
        MenuSeparator {}
        Action {
            objectName: "settingsAction"
            text: qsTr("Settings…")
            shortcut: "Ctrl+,"
            onTriggered: bar.settingsRequested()
        }
        MenuSeparator {}
        Action {
            objectName: "quitAction"
            text: qsTr("Quit")
            shortcut: "Ctrl+Q" // every Linux desktop quits so; the standard key is empty without a desktop theme
            onTriggered: bar.quitRequested()
        }
    }

    FittedMenu {
        objectName: "helpMenu"
        title: qsTr("&Help")
        delegate: CommandMenuItem {}

        Action {
            objectName: "aboutAction"
            text: qsTr("About Quorlin")
            onTriggered: bar.aboutRequested()
        }
        Action {
            objectName: "checkForUpdatesAction"
            text: qsTr("Check for Updates…")
            enabled: Updater.canCheckForUpdates
            onTriggered: Updater.checkForUpdates()
        }
    }
}
