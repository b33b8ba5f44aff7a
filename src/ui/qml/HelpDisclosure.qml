import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// "Need help connecting?": a disclosure that shows the setup steps when expanded.
ColumnLayout {
    id: disclosure
    objectName: "helpDisclosure"
    property bool expanded: false
    spacing: 0

    AbstractButton {
        objectName: "helpDisclosureButton"
        Layout.fillWidth: true
        implicitHeight: label.implicitHeight + 4
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Need help connecting?")
        Accessible.description: disclosure.expanded ? qsTr("Expanded") : qsTr("Collapsed")
        onClicked: disclosure.expanded = !disclosure.expanded

        contentItem: RowLayout {
            id: label
            spacing: 6
            SymbolIcon {
                symbol: disclosure.expanded ? "chevron.down" : "chevron.right"
                color: Theme.secondary
                size: 12
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: qsTr("Need help connecting?")
                font: Theme.font(12)
                color: Theme.secondary
                Accessible.ignored: true
            }
        }
    }

    SetupStepsCard {
        id: steps
        Layout.fillWidth: true
        Layout.maximumWidth: 440
        Layout.topMargin: 8
        activeStep: 1
        visible: opacity > 0
        opacity: disclosure.expanded ? 1 : 0
        transform: Translate { y: disclosure.expanded ? 0 : -8; Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } } }
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
    }
}
