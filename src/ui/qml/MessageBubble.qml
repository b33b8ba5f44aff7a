import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// One message row: the date line, the name lines, the body (a bubble, a large emoji, or stickers
// alone), the reactions capsule and "Not Delivered". Every value comes from the message model.
Item {
    id: row
    objectName: "messageBubble"

    required property int index
    required property string messageId
    required property string dateLine
    required property int side
    required property var nameLines
    required property int bodyForm
    required property int emojiPointSize
    required property string plainText
    required property string richText
    required property bool hasText
    required property string replySender
    required property string replyText
    required property color bubbleColor
    required property color textColor
    required property bool bubbleFilled
    required property real outlineWidth
    required property var reactions
    required property var reactionPictures
    required property bool notDelivered
    required property var attachments
    required property string balloonIcon
    required property string balloonLabel
    required property int extraSpacing
    required property bool isCurrentResult
    required property string accessibleName
    required property string editedLabel
    required property string effectLabel
    required property bool inkCovered
    required property var editHistory
    required property var poll
    required property var genmoji

    required property bool selected
    readonly property bool outgoing: side === Bubble.Outgoing
    readonly property bool system: side === Bubble.System
    readonly property real sideGap: system ? 0 : 60
    readonly property real maximumContentWidth: Math.max(120, width - 32 - sideGap)

    signal previewRequested(string file)
    signal selectionToggled(int index)
    signal copyRequested(int index)
    signal copySelectedRequested()
    signal saveAttachmentRequested(string file, string fileName)
    signal revealAttachmentRequested(string file)
    signal inkRevealRequested(int index)

    implicitHeight: column.implicitHeight + 10 + extraSpacing

    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.selected: selected

    // Screen readers read the rows in the order of the list's items: each row takes its place by
    // its index, also when it is reused, so they read as the screen shows them.
    property bool pooled: false
    Component.onCompleted: ReadingOrder.place(row)
    onParentChanged: ReadingOrder.place(row)
    onIndexChanged: ReadingOrder.place(row)
    ListView.onPooled: pooled = true
    ListView.onReused: {
        pooled = false;
        ReadingOrder.place(row);
    }

    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: 10 + row.extraSpacing
        visible: row.selected
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
        radius: 6
    }

    ColumnLayout {
        id: column
        x: 16
        width: row.width - 32
        spacing: 2

        Label {
            objectName: "bubbleDateLine"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.bottomMargin: 2
            visible: row.dateLine.length > 0
            text: row.dateLine
            horizontalAlignment: Text.AlignHCenter
            font: Theme.font(12)
            color: Theme.secondary
            Accessible.ignored: true
        }

        Repeater {
            model: row.nameLines
            delegate: Label {
                required property string modelData
                objectName: "bubbleNameLine"
                Layout.alignment: row.outgoing ? Qt.AlignRight : Qt.AlignLeft
                Layout.leftMargin: row.outgoing ? 0 : 12
                Layout.rightMargin: row.outgoing ? 12 : 0
                text: modelData
                font: Theme.font(11, Font.DemiBold)
                color: Theme.nameLine
                Accessible.ignored: true
            }
        }

        // The body, in one of its three forms.
        Loader {
            id: body
            Layout.alignment: row.outgoing ? Qt.AlignRight : Qt.AlignLeft
            Layout.maximumWidth: row.maximumContentWidth
            sourceComponent: row.bodyForm === Bubble.StickerOnly ? stickerBody
                           : row.bodyForm === Bubble.EmojiOnly ? emojiBody
                           : row.bodyForm === Bubble.Poll ? pollBody : bubbleBody
        }

        // The reactions capsule: emoji as text, a sticker tapback as its picture at text size.
        Rectangle {
            objectName: "bubbleReactions"
            Layout.alignment: row.outgoing ? Qt.AlignRight : Qt.AlignLeft
            visible: row.reactions.length > 0
            implicitWidth: reactionRow.implicitWidth + 12
            implicitHeight: reactionRow.implicitHeight + 4
            radius: height / 2
            color: Theme.fieldBackground
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Reactions: %1").arg(row.reactions.join(" "))

            Row {
                id: reactionRow
                x: 6
                y: 2
                spacing: 2
                Repeater {
                    model: row.reactions
                    delegate: Loader {
                        id: reactionCell
                        required property string modelData
                        required property int index
                        readonly property string picture: index < row.reactionPictures.length
                                                          ? row.reactionPictures[index] : ""
                        y: (reactionRow.height - height) / 2
                        sourceComponent: picture.length > 0 ? stickerReaction : emojiReaction
                        Component {
                            id: emojiReaction
                            Label {
                                textFormat: Text.PlainText
                                text: reactionCell.modelData
                                font: Theme.font(12)
                                Accessible.ignored: true
                            }
                        }
                        Component {
                            id: stickerReaction
                            Image {
                                objectName: "reactionSticker"
                                source: Media.pictureUrl(reactionCell.picture)
                                width: 20
                                height: 20
                                sourceSize: Qt.size(20, 20)
                                fillMode: Image.PreserveAspectFit
                                asynchronous: true
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }
        }

        // Shown whether or not dates are: the text is not what was first sent. Clicking it shows
        // the earlier versions, each with its own formatting.
        Label {
            id: editedLabelItem
            objectName: "bubbleEdited"
            property bool historyShown: false
            textFormat: Text.PlainText
            Layout.alignment: row.outgoing ? Qt.AlignRight : Qt.AlignLeft
            Layout.topMargin: 1
            visible: row.editedLabel.length > 0
            text: row.editedLabel
            font: Theme.font(10)
            color: Theme.secondary
            Accessible.role: row.editHistory.length > 0 ? Accessible.Button : Accessible.StaticText
            Accessible.name: row.editHistory.length > 0 ? qsTr("Show earlier versions") : text
            Accessible.ignored: row.editHistory.length === 0
            Accessible.onPressAction: if (row.editHistory.length > 0) historyShown = !historyShown

            TapHandler {
                enabled: row.editHistory.length > 0
                onTapped: editedLabelItem.historyShown = !editedLabelItem.historyShown
            }
        }

        Column {
            objectName: "bubbleEditHistory"
            Layout.alignment: row.outgoing ? Qt.AlignRight : Qt.AlignLeft
            Layout.maximumWidth: row.maximumContentWidth
            visible: editedLabelItem.historyShown && row.editHistory.length > 0
            spacing: 2

            // A handful of versions at most, drawn only while the history is open.
            Repeater {
                model: editedLabelItem.historyShown ? row.editHistory : []
                delegate: Text {
                    required property var modelData
                    objectName: "bubbleEditVersion"
                    width: Math.min(implicitWidth, row.maximumContentWidth)
                    wrapMode: Text.Wrap
                    // Built in C++ from escaped text, as the bubble's own rich text.
                    textFormat: Text.RichText
                    text: modelData.richText
                    font: Theme.font(11)
                    color: Theme.secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.when.length > 0 ? modelData.when + ", " + modelData.text : modelData.text
                }
            }
        }

        Label {
            objectName: "bubbleEffect"
            textFormat: Text.PlainText
            Layout.alignment: row.outgoing ? Qt.AlignRight : Qt.AlignLeft
            Layout.topMargin: 1
            visible: row.effectLabel.length > 0
            text: row.effectLabel
            font: Theme.font(10)
            color: Theme.secondary
            Accessible.ignored: true
        }

        Label {
            objectName: "bubbleNotDelivered"
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 1
            visible: row.notDelivered
            text: qsTr("Not Delivered")
            font: Theme.font(10, Font.Medium)
            color: Theme.red
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // Over the body, whichever form it has, until the message is revealed.
    InkCover {
        visible: row.inkCovered && body.item !== null
        x: column.x + body.x
        y: column.y + body.y
        width: body.width
        height: body.height
        radius: row.bodyForm === Bubble.Bubble ? 17 : 8
        fill: row.bodyForm === Bubble.Bubble && row.bubbleFilled ? row.bubbleColor : Theme.fieldBackground
        speck: row.bodyForm === Bubble.Bubble ? row.textColor : Theme.secondary
        onRevealRequested: row.inkRevealRequested(row.index)
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        acceptedModifiers: Qt.ControlModifier
        onTapped: row.selectionToggled(row.index)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: bubbleMenu.popup()
    }

    Menu {
        id: bubbleMenu
        objectName: "bubbleMenu"
        MenuItem {
            objectName: "copyMessageItem"
            text: qsTr("Copy")
            Accessible.name: text
            Accessible.onPressAction: if (enabled) clicked()
            onTriggered: row.copyRequested(row.index)
        }
        MenuItem {
            objectName: "copySelectedItem"
            text: qsTr("Copy All Selected")
            visible: row.selected
            height: visible ? implicitHeight : 0
            Accessible.name: text
            Accessible.onPressAction: if (enabled) clicked()
            onTriggered: row.copySelectedRequested()
        }
    }

    Component {
        id: stickerBody
        Loader {
            sourceComponent: attachmentColumn
        }
    }

    Component {
        id: emojiBody
        TextEdit {
            objectName: "emojiOnlyText"
            text: row.plainText
            font: Theme.font(row.emojiPointSize)
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Component {
        id: pollBody
        PollCard {
            poll: row.poll
            maximumWidth: Math.min(320, row.maximumContentWidth)
        }
    }

    Component {
        id: bubbleBody
        Rectangle {
            objectName: "bubbleBackground"
            implicitWidth: Math.min(row.maximumContentWidth, content.implicitWidth + 24)
            implicitHeight: content.implicitHeight + 16
            radius: 17
            color: row.bubbleFilled ? row.bubbleColor : "transparent"
            border.width: row.outlineWidth
            border.color: row.bubbleColor

            ColumnLayout {
                id: content
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 4

                ColumnLayout {
                    objectName: "bubbleReply"
                    visible: row.replyText.length > 0
                    opacity: 0.7
                    spacing: 1
                    Label {
                        textFormat: Text.PlainText
                        visible: row.replySender.length > 0
                        text: row.replySender
                        font: Theme.font(11, Font.DemiBold)
                        color: row.textColor
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.maximumWidth: row.maximumContentWidth - 24
                        text: row.replyText
                        font: Theme.font(12)
                        color: row.textColor
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }

                TextEdit {
                    id: messageText
                    objectName: "bubbleText"
                    visible: row.hasText
                    Layout.maximumWidth: row.maximumContentWidth - 24
                    Layout.preferredWidth: Math.min(implicitWidth, row.maximumContentWidth - 24)
                    // Qt 6.4 lays a picture within rich text out only if it is loaded by then, so the
                    // Genmoji are loaded below first and the text is set again, with a changed
                    // comment, each time one arrives.
                    property int picturesLoaded: 0
                    text: picturesLoaded > 0 ? row.richText + "<!--" + picturesLoaded + "-->" : row.richText
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    readOnly: true
                    selectByMouse: true
                    persistentSelection: false
                    font: Theme.font(13)
                    color: row.textColor
                    selectionColor: Theme.accent
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.plainText
                    onLinkActivated: link => Desktop.openLink(link)

                    HoverHandler {
                        cursorShape: messageText.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
                    }

                    Repeater {
                        model: row.genmoji
                        delegate: Image {
                            required property var modelData
                            visible: false
                            asynchronous: true
                            // The same address as the text's, without a size, so the text finds it loaded.
                            source: modelData.available ? Media.pictureUrl(modelData.filePath) : ""
                            onStatusChanged: if (status === Image.Ready) messageText.picturesLoaded += 1
                        }
                    }
                }

                RowLayout {
                    objectName: "balloonPlaceholder"
                    visible: !row.hasText && row.balloonLabel.length > 0
                    spacing: 6
                    SymbolIcon {
                        symbol: row.balloonIcon.length > 0 ? row.balloonIcon : "app.badge"
                        size: 16
                        color: row.textColor
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: row.balloonLabel
                        font: Theme.font(13)
                        color: row.textColor
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                Loader {
                    active: row.attachments.length > row.genmoji.length
                    visible: active
                    sourceComponent: attachmentColumn
                }
            }
        }
    }

    // The attachments of the message, each drawn by its kind.
    Component {
        id: attachmentColumn
        ColumnLayout {
        spacing: 4
        Repeater {
            model: row.attachments
            delegate: Loader {
                id: cell
                required property var modelData
                objectName: "attachment-" + modelData.display
                sourceComponent: modelData.display === Bubble.Picture ? pictureCell
                               : modelData.display === Bubble.Video ? videoCell
                               : modelData.display === Bubble.LinkCard ? linkCell
                               : modelData.display === Bubble.Hidden || modelData.display === Bubble.Genmoji ? null
                               : tileCell

                Component {
                    id: pictureCell
                    AttachmentImageView {
                        file: cell.modelData.filePath
                        filename: cell.modelData.fileName
                        AttachmentTapArea {
                            attachment: cell.modelData
                            onPreviewRequested: file => row.previewRequested(file)
                            onSaveRequested: (file, name) => row.saveAttachmentRequested(file, name)
                            onRevealRequested: file => row.revealAttachmentRequested(file)
                        }
                    }
                }
                Component {
                    id: videoCell
                    VideoThumbnailView {
                        file: cell.modelData.filePath
                        filename: cell.modelData.fileName
                        AttachmentTapArea {
                            attachment: cell.modelData
                            onPreviewRequested: file => row.previewRequested(file)
                            onSaveRequested: (file, name) => row.saveAttachmentRequested(file, name)
                            onRevealRequested: file => row.revealAttachmentRequested(file)
                        }
                    }
                }
                Component {
                    id: tileCell
                    FileTile {
                        symbol: cell.modelData.tileIcon
                        filename: cell.modelData.fileName
                        textColor: row.bodyForm === Bubble.Bubble ? row.textColor : Theme.text
                        AttachmentTapArea {
                            attachment: cell.modelData
                            onPreviewRequested: file => row.previewRequested(file)
                            onSaveRequested: (file, name) => row.saveAttachmentRequested(file, name)
                            onRevealRequested: file => row.revealAttachmentRequested(file)
                        }
                    }
                }
                Component {
                    id: linkCell
                    Rectangle {
                        objectName: "linkCard"
                        implicitWidth: Math.min(240, linkRow.implicitWidth + 16)
                        implicitHeight: linkRow.implicitHeight + 16
                        radius: 10
                        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.10)
                        Accessible.role: Accessible.Link
                        Accessible.name: cell.modelData.linkLabel
                        RowLayout {
                            id: linkRow
                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 6
                            SymbolIcon {
                                symbol: "link"
                                size: 16
                                color: Theme.secondary
                            }
                            Label {
                                objectName: "linkCardLabel"
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: cell.modelData.linkLabel
                                font: Theme.font(11)
                                elide: Text.ElideMiddle
                                Accessible.ignored: true
                            }
                        }
                        TapHandler {
                            enabled: cell.modelData.linkAddress.length > 0
                            onTapped: Desktop.openLink(cell.modelData.linkAddress)
                        }
                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }
                    }
                }
            }
        }
    }
    }
}
