import QtQuick
import Quorlin

// A radio button's circle: an empty ring, or, when checked, an accent ring around a filled dot.
Item {
    id: mark
    objectName: "radioMark"
    property bool checked: false
    property int size: 16

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        objectName: "radioRing"
        anchors.fill: parent
        radius: width / 2
        color: mark.checked ? Theme.accent : Theme.background
        border.width: mark.checked ? 0 : 1.5
        border.color: Qt.rgba(Theme.secondary.r, Theme.secondary.g, Theme.secondary.b, 0.5)
        antialiasing: true
    }
    Rectangle {
        objectName: "radioDot"
        visible: mark.checked
        anchors.centerIn: parent
        width: Math.round(mark.size * 0.4)
        height: width
        radius: width / 2
        color: Theme.onAccent
        antialiasing: true
    }
}
