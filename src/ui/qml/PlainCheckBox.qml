import QtQuick
import QtQuick.Controls
import Quorlin

// A check box whose box is drawn from the scheme: the style's own takes its rim from the window
// colour, which leaves an empty box all but invisible on a dark window.
CheckBox {
    id: control

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.onPressAction: if (enabled) { toggle(); toggled() }
    Accessible.onToggleAction: if (enabled) { toggle(); toggled() }

    indicator: Rectangle {
        objectName: "checkBoxBox"
        implicitWidth: 16
        implicitHeight: 16
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 4
        color: control.checked ? Theme.accent : Theme.background
        border.width: 1.5
        border.color: control.checked ? Theme.accent : Theme.secondary
        opacity: control.enabled ? 1 : 0.5

        CheckmarkGlyph {
            anchors.centerIn: parent
            size: 12
            weight: 0.16
            color: Theme.onAccent
            visible: control.checked
        }
    }
}
