import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The detail pane: the selected conversation as bubbles, with its search, date filter, display
// settings and Export. Owns the conversation's view state and the export sheet's state.
Item {
    id: pane
    objectName: "chatDetailView"

    property bool showingExport: false
    readonly property ChatDetailViewModel viewModel: conversation
    readonly property ExportController exportController: exporter

    signal previewRequested(string file)

    onShowingExportChanged: showingExport ? exportSheet.open() : exportSheet.close()

    ChatDetailViewModel {
        id: conversation
    }

    ExportController {
        id: exporter
        Component.onCompleted: useConversation(conversation)
        onRevealRequested: path => FileManager.reveal(path)
    }

    // "Save As…" on an attachment: its dialog, and how the copy went in the banner.
    Connections {
        target: AttachmentSaving
        function onSaveFileWanted(proposedName, nameFilters, suffix) {
            attachmentSaveDialog.ask(proposedName, nameFilters, suffix);
        }
        function onReported(text, isError, target) {
            exporter.banner.show(text, isError, target);
        }
    }
    SaveFileDialog {
        id: attachmentSaveDialog
        objectName: "attachmentSaveDialog"
        title: qsTr("Save As")
        onChosen: location => AttachmentSaving.saveTo(location)
        onCancelled: AttachmentSaving.cancel()
    }

    // Another conversation selected: clear the search, then load it, on the next turn of the loop.
    function reload() {
        searchBar.searchText = "";
        conversation.search.clear();
        conversation.loadSelection(AppState);
    }

    // A message chosen among the results of the search over every conversation: shown with the
    // words found in it, after the conversation it belongs to has started loading.
    function reveal(date, query) {
        searchBar.searchText = query;
        conversation.revealMessage(date, query);
    }

    Connections {
        target: AppState
        function onSelectedChatChanged() {
            Qt.callLater(pane.reload);
        }
        function onMessageWanted(date, query) {
            Qt.callLater(pane.reveal, date, query);
        }
    }

    Component.onCompleted: conversation.loadSelection(AppState)

    Shortcut {
        sequences: [StandardKey.Find]
        enabled: conversation.hasChat
        onActivated: searchBar.focusField()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The toolbar: the title, the display settings and Export.
        RowLayout {
            objectName: "chatDetailToolbar"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 12
            Layout.preferredHeight: 44
            spacing: 6

            // Headings are Text, not Label: Qt 6.4's Label turns itself back into static text for
            // a screen reader once one connects.
            Text {
                objectName: "detailTitle"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppState.selectedChat ? AppState.selectedChat.title : ""
                font: Theme.font(15, Font.DemiBold)
                color: Theme.text
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ChatDetailSettingsMenu {
                settings: conversation.display
            }
            SecondaryActionButton {
                objectName: "exportButton"
                implicitHeight: 28
                leftPadding: 12
                rightPadding: 12
                enabled: conversation.hasChat
                text: qsTr("Export")
                symbol: "square.and.arrow.up"
                font: Theme.font(13, Font.Medium)
                onClicked: pane.showingExport = true
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
        }

        ExportResultBanner {
            Layout.fillWidth: true
            result: exporter.banner
            onFeedbackRequested: message => pane.openFeedback(message)
            onRevealRequested: exporter.revealBannerResult()
        }

        SearchBarView {
            id: searchBar
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            visible: conversation.hasChat
            resultsCount: conversation.search.resultCount
            currentIndex: conversation.search.currentIndex
            counterText: conversation.search.counterText
            onSearchTextChanged: conversation.search.search(searchText)
            onNext: conversation.search.next()
            onPrevious: conversation.search.previous()
            onCleared: conversation.search.clear()
        }

        DateRangeFilterBar {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            visible: conversation.hasChat
            from: conversation.dateFilter.from
            to: conversation.dateFilter.to
            minimum: conversation.dateFilter.defaultFrom
            maximum: conversation.dateFilter.defaultTo
            isActive: conversation.dateFilter.isActive
            onFromPicked: value => conversation.dateFilter.from = value
            onToPicked: value => conversation.dateFilter.to = value
            onReset: conversation.dateFilter.reset()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ChatMessagesView {
                id: messages
                anchors.fill: parent
                visible: conversation.hasChat
                viewModel: conversation
                onPreviewRequested: file => pane.previewRequested(file)
                onSaveAttachmentRequested: (file, name) => AttachmentSaving.saveAs(file, name)
            }

            ColumnLayout {
                objectName: "loadingMessages"
                anchors.centerIn: parent
                visible: !conversation.hasChat && conversation.isLoading
                spacing: 8
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: parent.visible
                }
                Label {
                    textFormat: Text.PlainText
                    text: qsTr("Loading messages…")
                    color: Theme.secondary
                    font: Theme.font(13)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Label {
                objectName: "loadMessagesError"
                textFormat: Text.PlainText
                anchors.fill: parent
                anchors.margins: 24
                visible: !conversation.hasChat && !conversation.isLoading && conversation.error !== ""
                text: conversation.error
                color: Theme.red
                font: Theme.font(13)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            Label {
                objectName: "selectAChat"
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: !conversation.hasChat && !conversation.isLoading && conversation.error === ""
                text: qsTr("Select a chat")
                color: Theme.secondary
                font: Theme.font(15)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    ExportView {
        id: exportSheet
        controller: exporter
        chatTitle: conversation.chatTitle
        onClosed: pane.showingExport = false
        onFeedbackRequested: message => pane.openFeedback(message)
    }

    PreviewWindow {
        id: previewWindow
        opener: pane.Window.window
    }
    onPreviewRequested: file => previewWindow.showFile(file)

    // The main window owns the feedback sheet; a failed export opens it with its message.
    function openFeedback(message) {
        ApplicationWindow.window.openFeedback(message);
    }
}
