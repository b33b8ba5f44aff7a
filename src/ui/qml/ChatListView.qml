import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The chat list column. What it shows follows the state: nothing selected, a damaged backup,
// reading, a failure, or the search field over the conversations.
Rectangle {
    id: column
    objectName: "chatListView"
    color: Theme.background

    readonly property int shown: AppState.chatColumn
    // The chat list's search also lists the messages it finds in every conversation.
    readonly property bool searchingMessages: shown === AppState.Chats && AppState.chatList.searchText !== ""

    function focusSearch() {
        if (searchField.visible) {
            searchField.forceActiveFocus()
            searchField.selectAll()
        }
    }

    // Moves the selection one conversation up or down.
    function step(direction) {
        const chatId = AppState.chatList.chatIdAfter(chatList.currentIndex, direction)
        if (chatId < 0)
            return
        chatList.currentIndex = AppState.chatList.rowOfChat(chatId)
        chatList.positionViewAtIndex(chatList.currentIndex, ListView.Contain)
        AppState.selectChat(chatId)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: column.shown === AppState.Chats

        TextField {
            id: searchField
            objectName: "chatSearchField"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            placeholderText: qsTr("Search chats")
            font: Theme.font(13)
            text: AppState.chatList.searchText
            onTextEdited: AppState.chatList.searchText = text
            Keys.onDownPressed: {
                chatList.forceActiveFocus()
                column.step(1)
            }
            Accessible.role: Accessible.EditableText
            Accessible.name: qsTr("Search chats")
        }

        ListView {
            id: chatList
            objectName: "chatList"
            Layout.fillWidth: true
            // While searching, the conversations take what they need (up to half the column) and the
            // messages found in them the rest.
            Layout.fillHeight: !column.searchingMessages
            Layout.preferredHeight: column.searchingMessages
                                    ? (count === 0 ? 48 : Math.min(contentHeight, column.height / 2)) : -1
            clip: true
            reuseItems: true
            activeFocusOnTab: true
            keyNavigationEnabled: false
            boundsBehavior: Flickable.StopAtBounds
            model: AppState.chatList
            currentIndex: -1
            ScrollBar.vertical: ScrollBar {}

            Accessible.role: Accessible.List
            Accessible.name: qsTr("Conversations")

            Keys.onUpPressed: column.step(-1)
            Keys.onDownPressed: column.step(1)

            Connections {
                target: AppState
                function onSelectedChatChanged() {
                    const chosen = AppState.selectedChat
                    chatList.currentIndex = chosen ? AppState.chatList.rowOfChat(chosen.id) : -1
                }
            }

            // A search that finds nothing says so, rather than leaving the column blank.
            Label {
                objectName: "noChatsMatch"
                parent: chatList
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 24
                visible: chatList.count === 0 && AppState.chatList.searchText !== ""
                         && column.shown === AppState.Chats
                text: qsTr("No chats match “%1”").arg(AppState.chatList.searchText)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.secondary
                font: Theme.font(13)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            delegate: ChatListRow {
                width: ListView.view.width
                onChosen: {
                    chatList.forceActiveFocus()
                    chatList.currentIndex = index
                    AppState.selectChat(chatId)
                }
            }
        }

        Text {
            objectName: "messagesSectionTitle"
            visible: column.searchingMessages
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.topMargin: 8
            Layout.bottomMargin: 2
            textFormat: Text.PlainText
            text: AppState.messageSearch.indexing
                  ? qsTr("Messages — preparing the search, %1 %").arg(Math.round(AppState.messageSearch.indexProgress * 100))
                  : qsTr("Messages")
            font: Theme.font(11, Font.DemiBold)
            color: Theme.secondary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        ListView {
            id: messageResults
            objectName: "messageResults"
            visible: column.searchingMessages
            Layout.fillWidth: true
            Layout.fillHeight: column.searchingMessages
            clip: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            model: AppState.messageSearch
            currentIndex: -1
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Messages found")

            Keys.onUpPressed: decrementCurrentIndex()
            Keys.onDownPressed: incrementCurrentIndex()
            Keys.onReturnPressed: if (currentIndex >= 0) AppState.openMessageResult(currentIndex)
            Keys.onEnterPressed: if (currentIndex >= 0) AppState.openMessageResult(currentIndex)

            delegate: MessageResultRow {
                width: ListView.view.width
                onChosen: {
                    messageResults.currentIndex = index
                    AppState.openMessageResult(index)
                }
            }

            Label {
                objectName: "noMessagesMatch"
                parent: messageResults
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 16
                visible: messageResults.count === 0 && !AppState.messageSearch.loading
                         && AppState.messageSearch.error === ""
                text: qsTr("No messages match “%1”").arg(AppState.chatList.searchText)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.secondary
                font: Theme.font(12)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                objectName: "messageSearchError"
                parent: messageResults
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 16
                visible: AppState.messageSearch.error !== ""
                text: AppState.messageSearch.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.red
                font: Theme.font(12)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }

    EmptyBackupState {
        objectName: "chatColumnEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 24, implicitWidth)
        visible: column.shown === AppState.NoBackup
    }

    DamagedBackupPanel {
        objectName: "damagedBackupPanel"
        anchors.centerIn: parent
        width: Math.min(parent.width - 24, implicitWidth)
        visible: column.shown === AppState.Damaged
        canDelete: AppState.selectedBackup ? !AppState.selectedBackup.isReadOnly : false
    }

    ColumnLayout {
        objectName: "chatColumnLoading"
        anchors.centerIn: parent
        visible: column.shown === AppState.Loading
        spacing: 8

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
        }
        Label {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Reading backup…")
            font: Theme.font(13)
            color: Theme.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    ColumnLayout {
        objectName: "chatColumnError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 320)
        visible: column.shown === AppState.Failed
        spacing: 8

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "exclamationmark.triangle"
            size: 28
            color: Theme.errorText
        }
        Label {
            objectName: "loadErrorText"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: AppState.loadError
            font: Theme.font(13)
            color: Theme.errorText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
