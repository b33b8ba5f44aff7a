import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl as Impl
import QtQuick.Layouts
import Quorlin

// The primary action: white semibold text on the accent colour, 36 high, padded 18 at the sides;
// it dims while pressed and shrinks a little, and fades when disabled.
Button {
    id: control

    property bool fullWidth: false
    // The designed symbol beside the text, if any.
    property string symbol: ""
    // The fill; destructive actions pass red.
    property color tint: Theme.accent

    Layout.fillWidth: fullWidth
    implicitHeight: 36
    leftPadding: 18
    rightPadding: 18
    topPadding: 0
    bottomPadding: 0
    font: Theme.font(14, Font.DemiBold)
    icon.name: Icons.name(symbol)
    icon.color: Theme.onAccent
    icon.width: 16
    icon.height: 16
    scale: control.enabled && control.down ? 0.95 : 1.0
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()

    Behavior on scale {
        NumberAnimation { duration: 90 }
    }

    contentItem: Impl.IconLabel {
        spacing: 6
        display: control.symbol === "" ? AbstractButton.TextOnly : AbstractButton.TextBesideIcon
        icon: control.icon
        text: control.text
        font: control.font
        color: Theme.onAccent
    }

    background: Rectangle {
        implicitHeight: 36
        radius: 8
        color: control.tint
        opacity: !control.enabled ? 0.35 : (control.down ? 0.85 : 1.0)
        border.width: control.visualFocus ? 2 : 0
        border.color: Qt.darker(control.tint, 1.4)
    }
}
