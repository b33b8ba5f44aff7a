import QtQuick
import QtQuick.Controls.impl as Impl
import Quorlin

// A designed symbol ("lock.fill", "photo", ...) drawn with its Breeze icon, tinted.
Impl.IconImage {
    id: icon

    property string symbol: ""
    property int size: 16

    name: Icons.name(symbol)
    sourceSize: Qt.size(size, size)
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    Accessible.ignored: true
}
