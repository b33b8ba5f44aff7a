import QtQuick
import QtQuick.Controls.impl as Impl
import Quorlin

// A designed symbol ("lock.fill", "photo", ...) drawn with its Breeze icon, tinted.
Impl.IconImage {
    id: icon

    property string symbol: ""
    property int size: 16

    // The theme's drawing for this size, rendered at the screen's scale; by name only when the
    // theme has no file for it.
    readonly property url file: Icons.file(symbol, size)
    name: file.toString() === "" ? Icons.name(symbol) : ""
    source: file
    sourceSize: Qt.size(size, size)
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    Accessible.ignored: true
}
