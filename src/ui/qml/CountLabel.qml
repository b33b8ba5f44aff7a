import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// An icon and a count, side by side.
RowLayout {
    id: label

    property string symbol: ""
    property string value: ""

    spacing: 4

    SymbolIcon {
        symbol: label.symbol
        size: 12
        color: Theme.secondary
    }
    Label {
        textFormat: Text.PlainText
        text: label.value
        font: Theme.font(11)
        color: Theme.secondary
    }
}
