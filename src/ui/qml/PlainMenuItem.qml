import QtQuick
import QtQuick.Controls
import Quorlin

// A menu item whose text comes from a backup or a device: always drawn as plain text, so markup in
// a name is shown as typed and never loads anything.
MenuItem {
    id: item
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
        text: item.text
        font: item.font
        color: item.highlighted ? Theme.onAccent : Theme.text
        opacity: item.enabled ? 1 : 0.5
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
