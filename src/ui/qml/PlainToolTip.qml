import QtQuick
import QtQuick.Controls
import Quorlin

// A tool tip whose text comes from a backup or a device, drawn as plain text (the attached
// ToolTip would take markup in the text as markup).
ToolTip {
    id: tip

    contentItem: Text {
        textFormat: Text.PlainText
        text: tip.text
        font: tip.font
        color: Theme.text
        wrapMode: Text.Wrap
    }
}
