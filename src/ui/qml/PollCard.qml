pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// A poll as a card: its title, then each option with its count and who voted for it, and the votes
// that name no option last. Every text comes from the message model (pollCardValues).
Rectangle {
    id: card
    objectName: "pollCard"

    // The model's poll map: "title", and "options" with "text", "votes", "voters", "other" and
    // "accessibleName" each.
    property var poll: ({})
    property real maximumWidth: 320
    readonly property var options: poll.options || []

    implicitWidth: Math.min(maximumWidth, Math.max(220, content.implicitWidth + 24))
    implicitHeight: content.implicitHeight + 20
    radius: 14
    color: Theme.fieldBackground
    border.width: 1
    border.color: Theme.separator

    Accessible.role: Accessible.Grouping
    Accessible.name: poll.title || ""

    ColumnLayout {
        id: content
        x: 12
        y: 10
        width: card.width - 24
        spacing: 0

        // Text, not Label: Qt 6.4's Label reads as a plain label to a screen reader, heading or not.
        Text {
            objectName: "pollTitle"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: card.poll.title || ""
            font: Theme.font(13, Font.DemiBold)
            color: Theme.text
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Repeater {
            model: card.options
            delegate: ColumnLayout {
                id: option
                required property var modelData
                required property int index
                objectName: "pollOption"
                Layout.fillWidth: true
                spacing: 1

                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.accessibleName

                Rectangle {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 5
                    implicitHeight: 1
                    color: Theme.separator
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        objectName: "pollOptionText"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: option.modelData.text
                        font: Theme.font(13, Font.Normal)
                        color: option.modelData.other ? Theme.secondary : Theme.text
                        wrapMode: Text.Wrap
                        Accessible.ignored: true
                    }
                    Label {
                        objectName: "pollOptionVotes"
                        textFormat: Text.PlainText
                        text: option.modelData.votes
                        font: Theme.font(12, Font.Medium)
                        color: Theme.secondary
                        Accessible.ignored: true
                    }
                }
                Label {
                    objectName: "pollOptionVoters"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.bottomMargin: 5
                    visible: option.modelData.voters.length > 0
                    text: option.modelData.voters
                    font: Theme.font(11)
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                    Accessible.ignored: true
                }
                Item {
                    visible: option.modelData.voters.length === 0
                    implicitHeight: 5
                }
            }
        }
    }
}
