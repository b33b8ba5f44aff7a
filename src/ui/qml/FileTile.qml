import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// A file shown as an icon and its name on a faint tile: pictures that cannot be decoded, and
// attachments that are not drawn.
Rectangle {
    id: tile
    objectName: "fileTile"

    property string symbol: "doc"
    property string filename: ""
    // The bubble's text colour, so a tile on a blue bubble stays readable.
    property color textColor: Theme.text

    implicitWidth: Math.min(240, row.implicitWidth + 16)
    implicitHeight: row.implicitHeight + 16
    radius: 10
    color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.10)

    Accessible.role: Accessible.Graphic
    Accessible.name: tile.filename

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        SymbolIcon {
            size: 16
            symbol: tile.symbol
            color: tile.textColor
            opacity: 0.75
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: tile.filename
            font: Theme.font(11)
            color: tile.textColor
            elide: Text.ElideMiddle
            Accessible.ignored: true
        }
    }
}
