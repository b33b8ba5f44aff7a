import QtQuick
import QtQuick.Shapes
import Quorlin

// A small drawing of a USB plug on its cable: a metal tip, a rounded connector shaded from top
// to bottom, the cable below it, and a faint shadow.
Shape {
    id: plug
    implicitWidth: 26
    implicitHeight: 76
    Accessible.ignored: true

    readonly property color tone: Theme.secondary

    ShapePath {
        // shadow, a little below and to the right of the connector
        strokeColor: "transparent"
        fillColor: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.08)
        PathSvg { path: "M 7 12 H 21 A 5 5 0 0 1 26 17 V 37 A 5 5 0 0 1 21 42 H 7 A 5 5 0 0 1 2 37 V 17 A 5 5 0 0 1 7 12 Z" }
    }
    ShapePath {
        // the cable
        strokeColor: Qt.rgba(plug.tone.r, plug.tone.g, plug.tone.b, 0.45)
        strokeWidth: 6
        capStyle: ShapePath.RoundCap
        fillColor: "transparent"
        PathSvg { path: "M 12 40 C 12 54 15 62 12 76" }
    }
    ShapePath {
        // the metal tip that goes into the phone
        strokeColor: "transparent"
        fillColor: Qt.rgba(plug.tone.r, plug.tone.g, plug.tone.b, 0.7)
        PathSvg { path: "M 6 2 A 2 2 0 0 1 8 0 H 16 A 2 2 0 0 1 18 2 V 11 H 6 Z" }
    }
    ShapePath {
        // the connector
        strokeColor: "transparent"
        fillGradient: LinearGradient {
            x1: 0; y1: 10; x2: 0; y2: 40
            GradientStop { position: 0; color: Qt.rgba(plug.tone.r, plug.tone.g, plug.tone.b, 0.85) }
            GradientStop { position: 1; color: Qt.rgba(plug.tone.r, plug.tone.g, plug.tone.b, 0.55) }
        }
        PathSvg { path: "M 5 10 H 19 A 5 5 0 0 1 24 15 V 35 A 5 5 0 0 1 19 40 H 5 A 5 5 0 0 1 0 35 V 15 A 5 5 0 0 1 5 10 Z" }
    }
}
