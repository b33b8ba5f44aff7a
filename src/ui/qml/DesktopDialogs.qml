import QtQuick
import QtQuick.Dialogs
import Quorlin

// The file and folder dialogs that answer the desktop requests (export destinations, saved copies).
// Tests install their own answers instead, and these never open.
Item {
    id: dialogs
    objectName: "desktopDialogs"

    property int saveRequest: 0
    property int folderRequest: 0

    Connections {
        target: DesktopRequests
        function onSaveFileDialogRequested(request, title, proposedName, nameFilters, defaultSuffix) {
            dialogs.saveRequest = request;
            saveDialog.title = title;
            saveDialog.nameFilters = nameFilters;
            saveDialog.defaultSuffix = defaultSuffix;
            saveDialog.selectedFile = saveDialog.currentFolder + "/" + encodeURIComponent(proposedName);
            saveDialog.open();
        }
        function onFolderDialogRequested(request, title) {
            dialogs.folderRequest = request;
            folderDialog.title = title;
            folderDialog.open();
        }
    }

    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        currentFolder: DesktopRequests.documentsFolder
        onAccepted: DesktopRequests.answer(dialogs.saveRequest, selectedFile)
        onRejected: DesktopRequests.answer(dialogs.saveRequest, "")
    }

    FolderDialog {
        id: folderDialog
        currentFolder: DesktopRequests.documentsFolder
        onAccepted: DesktopRequests.answer(dialogs.folderRequest, selectedFolder)
        onRejected: DesktopRequests.answer(dialogs.folderRequest, "")
    }
}
