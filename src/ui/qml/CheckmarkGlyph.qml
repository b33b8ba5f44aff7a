import QtQuick
import QtQuick.Shapes
import Quorlin

// A checkmark drawn as a stroked path, so it reads as a tick at any size; the icon theme's small
// "checkmark" is an emblem on a filled square, which a tint turns into a plain block.
Shape {
    id: glyph
    objectName: "checkmarkGlyph"
    property int size: 16
    property color color: Theme.text
    // Stroke width as a share of the size: about 0.14 for bold, 0.1 for semibold.
    property real weight: 0.12

    implicitWidth: size
    implicitHeight: size
    // Smooth edges under the software renderer too.
    antialiasing: true
    Accessible.ignored: true

    ShapePath {
        strokeColor: glyph.color
        strokeWidth: Math.max(1.2, glyph.size * glyph.weight)
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        startX: glyph.size * 0.18
        startY: glyph.size * 0.54
        PathLine { x: glyph.size * 0.41; y: glyph.size * 0.76 }
        PathLine { x: glyph.size * 0.84; y: glyph.size * 0.27 }
    }
}
