import QtQuick
import Quorlin

// The card behind a sheet or dialog: rounded, with a hairline and a soft rim below it, since the
// software renderer draws no blurred shadow. Sheets dim the window behind them with SheetDimming.
Rectangle {
    radius: 12
    color: Theme.background
    border.color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.14)

    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.margins: -3
        anchors.topMargin: -1
        radius: parent.radius + 3
        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.08)
    }
}
