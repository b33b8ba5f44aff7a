import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// One conversation: its avatar, title, date range, and message and attachment counts.
ItemDelegate {
    id: row
    objectName: "chatListRow"

    required property int index
    required property var chatId
    required property string title
    required property string initials
    required property string photoSource
    required property bool isGroup
    required property string dateRangeText
    required property string messageCountText
    required property string attachmentCountText
    required property bool hasAttachments
    required property bool isSelected
    required property string accessibleName

    signal chosen()

    leftPadding: 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    highlighted: isSelected

    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.selectable: true
    Accessible.selected: isSelected
    Accessible.onPressAction: if (enabled) clicked()

    onClicked: row.chosen()

    background: Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        radius: 6
        color: row.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.22)
                              : (row.hovered ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.04) : "transparent")
    }

    contentItem: RowLayout {
        spacing: 8

        Avatar {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            initials: row.initials
            photoSource: row.photoSource
            isGroup: row.isGroup
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "chatTitle"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                font: Theme.font(14, Font.DemiBold)
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: row.dateRangeText !== ""
                text: row.dateRangeText
                elide: Text.ElideRight
                font: Theme.font(12)
                color: Theme.secondary
            }
            RowLayout {
                spacing: 10
                CountLabel {
                    symbol: "message"
                    value: row.messageCountText
                }
                CountLabel {
                    objectName: "attachmentCount"
                    visible: row.hasAttachments
                    symbol: "paperclip"
                    value: row.attachmentCountText
                }
            }
        }
    }
}
