pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The export sheet: the conversation's title, one card per format, the HTML folder's name, and the
// outcome. Closing it never stops an export: the controller reports the result in the window.
Popup {
    id: sheet
    objectName: "exportView"

    required property ExportController controller
    property string chatTitle: ""

    signal feedbackRequested(string message)

    width: 480
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay

    onAboutToShow: controller.prepare(chatTitle)
    onOpened: {
        controller.sheetOpen = true;
        const index = cards.indexOfFormat(controller.highlightedFormat);
        if (index >= 0)
            cards.itemAt(index).forceActiveFocus();
    }
    onClosed: controller.sheetOpen = false

    Connections {
        target: sheet.controller
        function onCloseRequested() {
            sheet.close();
        }
        function onSaveFileWanted(proposedName, nameFilters, suffix) {
            saveDialog.ask(proposedName, nameFilters, suffix);
        }
        function onFolderWanted() {
            folderDialog.ask();
        }
    }

    // The destination dialogs answer the controller: a place, or a cancel that changes nothing.
    SaveFileDialog {
        id: saveDialog
        objectName: "exportSaveDialog"
        title: qsTr("Export chat")
        onChosen: location => sheet.controller.exportTo(location)
        onCancelled: sheet.controller.cancelChoice()
    }
    ChooseFolderDialog {
        id: folderDialog
        objectName: "exportFolderDialog"
        title: qsTr("Choose where to create the folder")
        acceptLabel: qsTr("Choose")
        onChosen: folder => sheet.controller.exportTo(folder)
        onCancelled: sheet.controller.cancelChoice()
    }

    background: SheetBackground {}
    Overlay.modal: SheetDimming {}

    contentItem: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Export chat")

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Export chat")
                    font: Theme.font(18, Font.DemiBold)
                    color: Theme.text
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    objectName: "exportChatTitle"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: sheet.chatTitle
                    font: Theme.font(14)
                    color: Theme.secondary
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            SheetCloseButton {
                objectName: "closeExportButton"
                Layout.alignment: Qt.AlignTop
                onClicked: sheet.close()
            }
        }

        Repeater {
            id: cards
            model: sheet.controller.formats
            function indexOfFormat(key) {
                for (let i = 0; i < count; ++i)
                    if (itemAt(i).format === key)
                        return i;
                return -1;
            }
            delegate: ExportFormatCard {
                required property var modelData
                objectName: "exportCard-" + modelData.key
                Layout.fillWidth: true
                format: modelData.key
                title: modelData.title
                description: modelData.description
                symbol: modelData.icon
                highlighted: sheet.controller.highlightedFormat === modelData.key
                isWorking: sheet.controller.workingFormat === modelData.key
                isDisabled: sheet.controller.isWorking
                progressText: sheet.controller.progressText
                onClicked: sheet.controller.choose(format)
            }
        }

        // The name of the folder an HTML export creates: set under the HTML card, the one format
        // that uses it, and aligned with the cards' text.
        RowLayout {
            objectName: "htmlFolderNameRow"
            Layout.fillWidth: true
            Layout.leftMargin: 68
            Layout.topMargin: -6
            spacing: 8
            Label {
                textFormat: Text.PlainText
                text: qsTr("Folder name:")
                font: Theme.font(12)
                color: Theme.secondary
            }
            TextField {
                objectName: "htmlFolderNameField"
                Layout.fillWidth: true
                text: sheet.controller.folderName
                font: Theme.font(12)
                enabled: !sheet.controller.isWorking
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("HTML folder name")
                onTextEdited: sheet.controller.folderName = text
            }
        }

        Label {
            objectName: "exportNote"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: sheet.controller.noteText.length > 0
            text: sheet.controller.noteText
            font: Theme.font(12)
            color: Theme.text
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Rectangle {
            objectName: "exportErrorRow"
            Layout.fillWidth: true
            visible: sheet.controller.errorMessage.length > 0
            implicitHeight: errorRow.implicitHeight + 16
            radius: 8
            color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.08)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: sheet.controller.errorMessage

            RowLayout {
                id: errorRow
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8
                SymbolIcon {
                    symbol: "exclamationmark.triangle.fill"
                    size: 16
                    color: Theme.red
                }
                Label {
                    objectName: "exportErrorText"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: sheet.controller.errorMessage
                    font: Theme.font(13)
                    color: Theme.text
                    wrapMode: Text.Wrap
                }
                SecondaryActionButton {
                    objectName: "exportSendFeedbackButton"
                    text: qsTr("Send feedback")
                    implicitHeight: 28
                    leftPadding: 12
                    rightPadding: 12
                    font: Theme.font(12, Font.Medium)
                    onClicked: sheet.feedbackRequested(sheet.controller.feedbackMessage)
                }
            }
        }
    }
}
