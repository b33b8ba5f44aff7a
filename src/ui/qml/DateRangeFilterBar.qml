import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The date filter: a calendar symbol, the first and the last day shown, each picker limited by the
// other end, and a reset button while the range is narrowed.
RowLayout {
    id: bar
    objectName: "dateRangeFilterBar"

    property date from
    property date to
    property date minimum
    property date maximum
    property bool isActive: false

    signal fromPicked(date value)
    signal toPicked(date value)
    signal reset()

    spacing: 8

    SymbolIcon {
        symbol: "calendar"
        size: 16
        color: Theme.secondary
    }

    DatePicker {
        id: fromPicker
        objectName: "dateFromPicker"
        label: qsTr("From")
        value: bar.from
        minimum: bar.minimum
        maximum: bar.to
        onPicked: value => bar.fromPicked(value)
    }

    Label {
        textFormat: Text.PlainText
        text: "\u2013"
        color: Theme.secondary
        font: Theme.font(13)
        Accessible.ignored: true
    }

    DatePicker {
        id: toPicker
        objectName: "dateToPicker"
        label: qsTr("To")
        value: bar.to
        minimum: bar.from
        maximum: bar.maximum
        onPicked: value => bar.toPicked(value)
    }

    ToolButton {
        objectName: "resetDateFilterButton"
        visible: bar.isActive
        flat: true
        icon.name: Icons.name("arrow.counterclockwise")
        icon.color: Theme.secondary
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Reset date filter")
        Accessible.name: qsTr("Reset date filter")
        Accessible.onPressAction: if (enabled) clicked()
        onClicked: bar.reset()
    }

    Item { Layout.fillWidth: true }
}
