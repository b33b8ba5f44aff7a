pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// File › Export All Conversations…: one card per format, then a folder; every conversation of the
// shown snapshot is written into it with progress and Cancel, and the sheet ends with what was
// written. A later export into the same folder rewrites only what changed.
Popup {
    id: sheet
    objectName: "exportAllView"

    signal revealRequested(string path)

    width: 480
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay

    ExportAllController {
        id: controller
        objectName: "exportAllController"
        Component.onCompleted: useState(AppState)
        onFolderWanted: folderDialog.ask()
    }
    readonly property alias controller: controller

    onAboutToShow: controller.reset()

    ChooseFolderDialog {
        id: folderDialog
        objectName: "exportAllFolderDialog"
        title: qsTr("Choose the folder for the conversations")
        acceptLabel: qsTr("Export Here")
        onChosen: folder => controller.exportTo(folder)
        onCancelled: controller.cancelChoice()
    }

    background: SheetBackground {}
    Overlay.modal: SheetDimming {}

    contentItem: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Export all conversations")

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: qsTr("Export All Conversations")
                font: Theme.font(18, Font.DemiBold)
                color: Theme.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            SheetCloseButton {
                objectName: "closeExportAllButton"
                Layout.alignment: Qt.AlignTop
                onClicked: sheet.close()
            }
        }

        Label {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            visible: !controller.canExport
            text: qsTr("Choose a backup with conversations first.")
            font: Theme.font(13)
            color: Theme.secondary
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Repeater {
            model: controller.formats
            delegate: ExportFormatCard {
                required property var modelData
                objectName: "exportAllCard-" + modelData.key
                Layout.fillWidth: true
                format: modelData.key
                title: modelData.title
                description: modelData.description
                symbol: modelData.icon
                isWorking: controller.workingFormat === modelData.key
                isDisabled: controller.isWorking || !controller.canExport
                progressText: controller.progressText
                onClicked: controller.choose(format)
            }
        }

        ColumnLayout {
            objectName: "exportAllProgress"
            Layout.fillWidth: true
            visible: controller.isWorking
            spacing: 6
            ProgressBar {
                objectName: "exportAllProgressBar"
                Layout.fillWidth: true
                value: controller.progressFraction
                Accessible.role: Accessible.ProgressBar
                Accessible.name: controller.progressText
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: controller.progressText
                    font: Theme.font(12)
                    color: Theme.secondary
                    elide: Text.ElideRight
                }
                SecondaryActionButton {
                    objectName: "cancelExportAllButton"
                    implicitHeight: 28
                    text: qsTr("Cancel")
                    font: Theme.font(12, Font.Medium)
                    onClicked: controller.cancel()
                }
            }
        }

        // What the last run wrote, or why it failed.
        RowLayout {
            objectName: "exportAllOutcome"
            Layout.fillWidth: true
            visible: !controller.isWorking && (controller.summaryText !== "" || controller.errorMessage !== "")
            spacing: 8
            Label {
                objectName: "exportAllSummary"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: controller.errorMessage !== "" ? controller.errorMessage : controller.summaryText
                color: controller.errorMessage !== "" ? Theme.red : Theme.text
                font: Theme.font(12)
                wrapMode: Text.Wrap
                Accessible.role: controller.errorMessage !== "" ? Accessible.AlertMessage : Accessible.StaticText
                Accessible.name: text
            }
            SecondaryActionButton {
                objectName: "exportAllRevealButton"
                visible: controller.folder !== "" && controller.errorMessage === ""
                implicitHeight: 28
                text: qsTr("Show in file manager")
                font: Theme.font(12, Font.Medium)
                onClicked: sheet.revealRequested(controller.folder)
            }
        }
    }
}
