import QtQuick
import Quorlin

// "Trusted" in green or "Not Trusted" in orange, on a capsule of the same colour.
Rectangle {
    id: badge
    objectName: "trustBadge"
    property bool isPaired
    readonly property color tint: isPaired ? Theme.success : Theme.orange
    readonly property string text: isPaired ? qsTr("Trusted") : qsTr("Not Trusted")

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: badge.text
        font: Theme.font(11, Font.Medium)
        color: badge.tint
        Accessible.ignored: true
    }
}
