import QtQuick
import QtQuick.Controls

// Over an attachment: a tap opens an available file in the preview; the context menu saves a copy
// or shows the file in the file manager.
Item {
    id: taps

    required property var attachment

    signal previewRequested(string file)
    signal saveRequested(string file, string fileName)
    signal revealRequested(string file)

    anchors.fill: parent

    TapHandler {
        enabled: taps.attachment.available
        onTapped: taps.previewRequested(taps.attachment.filePath)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: taps.attachment.available
        onTapped: attachmentMenu.popup()
    }
    HoverHandler {
        enabled: taps.attachment.available
        cursorShape: Qt.PointingHandCursor
    }

    Menu {
        id: attachmentMenu
        objectName: "attachmentMenu"
        MenuItem {
            text: qsTr("Save As…")
            Accessible.name: text
            Accessible.onPressAction: if (enabled) clicked()
            onTriggered: taps.saveRequested(taps.attachment.filePath, taps.attachment.fileName)
        }
        MenuItem {
            text: qsTr("Show in file manager")
            Accessible.name: text
            Accessible.onPressAction: if (enabled) clicked()
            onTriggered: taps.revealRequested(taps.attachment.filePath)
        }
    }
}
