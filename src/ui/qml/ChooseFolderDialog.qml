import QtQuick
import QtQuick.Dialogs
import Quorlin

// Asks for a folder, starting in the one chosen last. Qt's own dialog leaves its selection empty
// when the user accepts the folder they are in, and can report a rejection after an acceptance;
// this takes one answer per question, the shown folder when nothing else was picked.
FolderDialog {
    id: dialog

    property bool answered: true

    signal chosen(url folder)
    signal cancelled()

    function ask() {
        answered = false;
        currentFolder = FileManager.startFolder();
        open();
    }

    rejectLabel: qsTr("Cancel")
    onAccepted: {
        if (answered)
            return;
        answered = true;
        const folder = FileManager.chosenFolder(selectedFolder, currentFolder);
        FileManager.rememberChoice(folder, true);
        dialog.chosen(folder);
    }
    onRejected: {
        if (answered)
            return;
        answered = true;
        dialog.cancelled();
    }
}
