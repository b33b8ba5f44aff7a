import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Quorlin

// Asks for a file to save to, through the desktop's own chooser where there is one. Quorlin asks
// before replacing a file that is there, since Qt's own dialog does not; the desktop's choosers
// are told not to ask as well, so that the question comes once.
Item {
    id: root

    property string title: qsTr("Save")
    // The extension a chosen name gets when it has none, without the dot.
    property string suffix: ""
    readonly property alias dialog: fileDialog
    // Whether this question has had its answer: Qt's own dialog can report a rejection as it
    // closes after an acceptance, which must not cancel what was chosen.
    property bool answered: true

    signal chosen(url location)
    signal cancelled()

    function ask(proposedName, nameFilters, suffix) {
        root.answered = false;
        root.suffix = suffix;
        fileDialog.nameFilters = nameFilters.length > 0 ? nameFilters.concat([qsTr("All files (*)")]) : [];
        fileDialog.defaultSuffix = suffix;
        // The folder first: a file proposed before it would make the dialog list another folder.
        const folder = FileManager.startFolder();
        fileDialog.currentFolder = folder;
        fileDialog.selectedFile = FileManager.fileIn(folder, FileManager.withSuffix(proposedName, suffix));
        fileDialog.open();
    }

    function take(location) {
        FileManager.rememberChoice(location, false);
        root.chosen(location);
    }

    FileDialog {
        id: fileDialog
        objectName: root.objectName + "Chooser"
        title: root.title
        fileMode: FileDialog.SaveFile
        acceptLabel: qsTr("Save")
        rejectLabel: qsTr("Cancel")
        options: FileDialog.DontConfirmOverwrite
        onAccepted: {
            if (root.answered)
                return;
            root.answered = true;
            const location = FileManager.urlWithSuffix(selectedFile, root.suffix);
            if (FileManager.exists(location)) {
                replaceDialog.location = location;
                replaceDialog.open();
            } else {
                root.take(location);
            }
        }
        onRejected: {
            if (root.answered)
                return;
            root.answered = true;
            root.cancelled();
        }
    }

    PlainDialog {
        id: replaceDialog
        objectName: root.objectName + "Replace"

        property url location

        contentWidth: 380
        title: qsTr("Replace “%1”?").arg(FileManager.fileName(location))

        Label {
            objectName: root.objectName + "ReplaceText"
            textFormat: Text.PlainText
            width: replaceDialog.availableWidth
            text: qsTr("A file named “%1” already exists in this folder. Replacing it overwrites its contents.")
                      .arg(FileManager.fileName(replaceDialog.location))
            font: Theme.font(13)
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        footer: DialogButtonBox {
            background: Item {} // the dialog's own white, not a grey band
            padding: 16
            SecondaryActionButton {
                objectName: root.objectName + "ReplaceCancelButton"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                Accessible.role: Accessible.Button
                Accessible.name: text
            }
            PrimaryActionButton {
                objectName: root.objectName + "ReplaceButton"
                text: qsTr("Replace")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                Accessible.role: Accessible.Button
                Accessible.name: text
            }
        }
        onAccepted: root.take(location)
        onRejected: root.cancelled()
    }
}
