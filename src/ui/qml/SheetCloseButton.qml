import QtQuick
import QtQuick.Controls
import Quorlin

// The round "xmark" button in a sheet's top trailing corner. The sheet binds Escape to the same
// action.
AbstractButton {
    id: button
    property int diameter: 22
    property int symbolSize: 11
    property real fillOpacity: 0.06

    implicitWidth: diameter
    implicitHeight: diameter
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    ToolTip.visible: hovered
    ToolTip.text: qsTr("Close")
    ToolTip.delay: 600
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Close")
    Accessible.onPressAction: if (enabled) clicked()

    background: Rectangle {
        radius: width / 2
        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, button.pressed ? button.fillOpacity * 2 : button.fillOpacity)
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            symbol: "xmark"
            color: Theme.secondary
            size: button.symbolSize
        }
    }
}
