import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The message search: a field with a clear button, and while it holds text the counter and the
// chevrons that step through the matches (both off while nothing matches).
RowLayout {
    id: bar
    objectName: "searchBarView"

    property alias searchText: field.text
    property int resultsCount: 0
    property int currentIndex: 0
    property string counterText: ""
    readonly property alias field: field

    signal next()
    signal previous()
    signal cleared()

    spacing: 8

    function focusField() {
        field.forceActiveFocus();
        field.selectAll();
    }

    TextField {
        id: field
        objectName: "messageSearchField"
        Layout.fillWidth: true
        placeholderText: qsTr("Search messages")
        font: Theme.font(13)
        leftPadding: 28
        rightPadding: clearButton.visible ? 28 : 8
        Accessible.role: Accessible.EditableText
        Accessible.name: qsTr("Search messages")

        Keys.onReturnPressed: event => event.modifiers & Qt.ShiftModifier ? bar.previous() : bar.next()
        Keys.onEnterPressed: event => event.modifiers & Qt.ShiftModifier ? bar.previous() : bar.next()
        Keys.onEscapePressed: {
            field.clear();
            bar.cleared();
        }

        SymbolIcon {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            symbol: "magnifyingglass"
            size: 14
            color: Theme.secondary
        }

        ToolButton {
            id: clearButton
            objectName: "clearSearchButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: field.text.length > 0
            width: 24
            height: 24
            padding: 2
            flat: true
            icon.name: Icons.name("xmark.circle.fill")
            icon.color: Theme.secondary
            icon.width: 14
            icon.height: 14
            Accessible.name: qsTr("Clear search")
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: {
                field.clear();
                bar.cleared();
            }
        }
    }

    Label {
        objectName: "searchCounter"
        textFormat: Text.PlainText
        visible: field.text.length > 0
        text: bar.counterText
        color: Theme.secondary
        font: Theme.font(11)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    CircleChevronButton {
        objectName: "previousResultButton"
        visible: field.text.length > 0
        systemName: "chevron.up"
        enabled: bar.resultsCount > 0
        Accessible.name: qsTr("Previous result")
        onClicked: bar.previous()
    }

    CircleChevronButton {
        objectName: "nextResultButton"
        visible: field.text.length > 0
        systemName: "chevron.down"
        enabled: bar.resultsCount > 0
        Accessible.name: qsTr("Next result")
        onClicked: bar.next()
    }
}
