import QtQuick
import QtQuick.Controls
import Quorlin

// Read-only, selectable, monospaced log text. A new text keeps the reader at the end when they
// were there, and leaves a reader who scrolled up where they are.
ScrollView {
    id: view
    objectName: "logTextView"
    property string text
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    function atBottom() {
        const flick = view.contentItem
        return flick.contentY + flick.height + 4 >= flick.contentHeight
    }

    onTextChanged: {
        if (area.text === text)
            return
        const follow = atBottom()
        area.text = text
        if (follow)
            // The view may be gone by the next turn of the event loop.
            Qt.callLater(function() { if (area) area.cursorPosition = area.length })
    }

    TextArea {
        id: area
        objectName: "logText"
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.WrapAnywhere
        padding: 8
        background: null
        font.family: "monospace"
        font.pixelSize: 11
        color: Theme.secondary
        Accessible.role: Accessible.EditableText
        Accessible.name: qsTr("Backup log")
        Accessible.readOnly: true
    }
}
