import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// One message found by the search over every conversation: its conversation, sender and date, and
// the words around the match with the match highlighted.
ItemDelegate {
    id: row
    objectName: "messageResultRow"

    required property int index
    required property string chatTitle
    required property string sender
    required property string dateText
    required property string snippetRichText
    required property string accessibleName

    signal chosen()

    leftPadding: 14
    rightPadding: 14
    topPadding: 6
    bottomPadding: 6
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    highlighted: ListView.isCurrentItem

    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.onPressAction: row.chosen()

    onClicked: row.chosen()

    background: Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        radius: 6
        color: row.highlighted ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.22)
                               : (row.hovered ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.04) : "transparent")
    }

    contentItem: ColumnLayout {
        spacing: 1

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: row.chatTitle
                font: Theme.font(13, Font.DemiBold)
                elide: Text.ElideRight
            }
            Label {
                textFormat: Text.PlainText
                text: row.dateText
                font: Theme.font(11)
                color: Theme.secondary
            }
        }
        Label {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: row.sender
            font: Theme.font(12)
            color: Theme.secondary
            elide: Text.ElideRight
        }
        Label {
            objectName: "messageResultSnippet"
            Layout.fillWidth: true
            // Built in C++ from escaped text, as a bubble's is: the sender's markup shows as written.
            textFormat: Text.RichText
            text: row.snippetRichText
            font: Theme.font(12)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
