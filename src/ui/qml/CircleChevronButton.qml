import QtQuick
import QtQuick.Controls
import Quorlin

// A small round button with a chevron, for stepping through search results.
RoundButton {
    id: button

    property string systemName: "chevron.down"

    implicitWidth: 24
    implicitHeight: 24
    padding: 4
    flat: false
    // A click keeps the keys in the search field, where Enter steps on.
    focusPolicy: Qt.TabFocus
    icon.name: Icons.name(systemName)
    icon.width: 12
    icon.height: 12
    icon.color: enabled ? Theme.text : Theme.secondary
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.onPressAction: if (enabled) clicked()
}
