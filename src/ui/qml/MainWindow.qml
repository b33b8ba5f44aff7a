import QtQuick
import QtQuick.Controls
import Quorlin

// The main window: the three columns of ContentRoot under the menu bar.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "Quorlin"
    width: 1240
    height: 780
    minimumWidth: 980
    minimumHeight: 600 + (menuBar ? menuBar.implicitHeight : 0)
    visible: true
    color: Theme.background

    menuBar: MainMenuBar {
        onSettingsRequested: {
            settingsWindow.show()
            settingsWindow.raise()
            settingsWindow.requestActivate()
        }
        onAboutRequested: aboutDialog.open()
        onExportAllRequested: exportAllSheet.open()
        onQuitRequested: window.close()
    }

    ContentRoot {
        id: content
        anchors.fill: parent
    }

    AboutDialog {
        id: aboutDialog
        anchors.centerIn: parent
    }

    SettingsWindow {
        id: settingsWindow
        transientParent: window
    }

    // The sheets over the main window.
    NewBackupWindow {
        id: newBackupSheet
        flow: AppState.newBackup
    }
    FeedbackView {
        id: feedbackSheet
    }
    ExportAllView {
        id: exportAllSheet
        onRevealRequested: path => FileManager.reveal(path)
    }
    BackupPasswordPrompt {
        id: passwordSheet
    }

    // Opens the feedback sheet, its message prefilled when one is given ("Export failed: …").
    function openFeedback(message) {
        feedbackSheet.openWith(message)
    }

    // Closing the window while a backup runs asks first; quitting cancels the backup.
    property bool quitConfirmed: false
    onClosing: (close) => {
        if (!quitConfirmed && AppState.newBackup.progress.isRunning) {
            close.accepted = false
            quitDialog.open()
        }
    }
    QuitBackupDialog {
        id: quitDialog
        onQuitConfirmed: {
            window.quitConfirmed = true
            AppState.newBackup.requestCancel()
            window.close()
        }
    }

    // File › Open Backup Folder…: backups Quorlin did not make, listed read-only from then on.
    Connections {
        target: window.menuBar
        function onOpenBackupFolderRequested() {
            openFolderDialog.ask()
        }
    }
    ChooseFolderDialog {
        id: openFolderDialog
        objectName: "openBackupFolderDialog"
        title: qsTr("Open Backup Folder")
        acceptLabel: qsTr("Open")
        onChosen: folder => AppState.openBackupFolder(FileManager.localPath(folder))
    }
    OpenFolderErrorDialog {
        id: openFolderErrorDialog
    }
}
