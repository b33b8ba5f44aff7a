import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl as Impl
import QtQuick.Layouts
import Quorlin

// The secondary action: medium 14-point text in the primary colour (red when destructive) on a
// faint fill of the same colour, 36 high.
Button {
    id: control

    property bool fullWidth: false
    property bool destructive: false
    property string symbol: ""
    readonly property color foreground: destructive ? Theme.red : Theme.text

    Layout.fillWidth: fullWidth
    implicitHeight: 36
    leftPadding: 18
    rightPadding: 18
    topPadding: 0
    bottomPadding: 0
    font: Theme.font(14, Font.Medium)
    icon.name: Icons.name(symbol)
    icon.color: foreground
    icon.width: 16
    icon.height: 16
    Accessible.role: Accessible.Button
    Accessible.name: text
    // Qt 6.4 reports a screen reader's Press on a control as done without clicking it, unless this
    // handler is connected.
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: Impl.IconLabel {
        spacing: 6
        display: control.symbol === "" ? AbstractButton.TextOnly : AbstractButton.TextBesideIcon
        icon: control.icon
        text: control.text
        font: control.font
        color: control.foreground
        opacity: control.enabled ? 1.0 : 0.35
    }

    background: Rectangle {
        implicitHeight: 36
        radius: 8
        color: Qt.rgba(control.foreground.r, control.foreground.g, control.foreground.b, control.down ? 0.10 : 0.06)
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.accent
    }
}
