import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// A menu command with its keyboard shortcut at the trailing edge, as desktop menus show it; Qt's
// own menu item leaves the shortcut out.
MenuItem {
    id: item

    readonly property string shortcutText: item.action ? ShortcutText.of(item.action.shortcut) : ""

    // The command and its shortcut side by side, so that the menu can be as wide as both.
    implicitWidth: leftPadding + rightPadding + commandText.implicitWidth
                   + (shortcutText !== "" ? 24 + hintText.implicitWidth : 0)

    Accessible.role: Accessible.MenuItem
    Accessible.name: text.replace("&", "")
    Accessible.description: shortcutText
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: RowLayout {
        spacing: 24
        Text {
            id: commandText
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: item.text.replace("&", "")
            font: item.font
            color: item.highlighted ? Theme.onAccent : Theme.text
            opacity: item.enabled ? 1 : 0.5
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            id: hintText
            objectName: "shortcutHint"
            visible: item.shortcutText !== ""
            textFormat: Text.PlainText
            text: item.shortcutText
            font: item.font
            color: item.highlighted ? Theme.onAccent : Theme.secondary
            opacity: item.enabled ? 1 : 0.5
            verticalAlignment: Text.AlignVCenter
        }
    }
}
