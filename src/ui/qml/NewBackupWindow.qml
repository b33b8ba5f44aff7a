import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The new-backup sheet: one screen per phase of the flow, a footer for the phases that need one,
// and the close button. Closing it (Escape too) leaves a running backup going.
Popup {
    id: sheet
    objectName: "newBackupWindow"
    required property var flow
    readonly property int phase: flow.phase

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.max(540, Math.min(580, parent ? parent.width - 40 : 580))
    height: Math.max(480, Math.min(540, parent ? parent.height - 40 : 540))
    padding: 0

    background: SheetBackground {
        color: Theme.background
    }
    Overlay.modal: SheetDimming {}

    // The flow decides when the sheet shows; closing it tells the flow.
    Connections {
        target: sheet.flow
        function onWindowVisibleChanged() {
            if (sheet.flow.windowVisible)
                sheet.open()
            else
                sheet.close()
        }
        function onPhaseChanged() { sheet.showPhase() }
    }
    Component.onCompleted: if (flow.windowVisible) open()
    onOpened: {
        showPhase()
        flow.startScanning()
    }
    onClosed: {
        flow.windowVisible = false
        flow.stopScanning()
    }

    function componentFor(phase) {
        switch (phase) {
        case NewBackupViewModel.Picking: return pickingScreen
        case NewBackupViewModel.Pairing: return pairingScreen
        case NewBackupViewModel.BackingUp: return runningScreen
        case NewBackupViewModel.Completed: return completedScreen
        case NewBackupViewModel.Failed: return failedScreen
        default: return scanningScreen
        }
    }
    property int shownPhase: -1
    function showPhase() {
        if (shownPhase === phase && stack.depth > 0)
            return
        const first = stack.depth === 0
        shownPhase = phase
        stack.replace(null, componentFor(phase), {}, first ? StackView.Immediate : StackView.ReplaceTransition)
    }

    contentItem: Item {
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("New Backup")

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            StackView {
                id: stack
                objectName: "phaseStack"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.topMargin: 28
                Layout.bottomMargin: 20
                clip: true

                replaceEnter: Transition {
                    ParallelAnimation {
                        NumberAnimation { property: "x"; from: 40; to: 0; duration: 220; easing.type: Easing.InOutQuad }
                        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.InOutQuad }
                    }
                }
                replaceExit: Transition {
                    NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 220; easing.type: Easing.InOutQuad }
                }
            }

            // The footer of the phases that have buttons.
            Rectangle {
                objectName: "sheetFooter"
                visible: sheet.phase === NewBackupViewModel.Picking || sheet.phase === NewBackupViewModel.Completed
                         || sheet.phase === NewBackupViewModel.Failed
                Layout.fillWidth: true
                implicitHeight: footerRow.implicitHeight + 28 + 1
                color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.6)
                radius: 10

                Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.separator }

                RowLayout {
                    id: footerRow
                    anchors.fill: parent
                    anchors.leftMargin: 20
                    anchors.rightMargin: 20
                    anchors.topMargin: 15
                    anchors.bottomMargin: 14
                    spacing: 10

                    PrimaryActionButton {
                        objectName: "startBackupButton"
                        visible: sheet.phase === NewBackupViewModel.Picking
                        Layout.fillWidth: true
                        text: qsTr("Start Backup")
                        enabled: sheet.flow.selectedUDID !== ""
                        onClicked: sheet.flow.startBackup()
                    }
                    SecondaryActionButton {
                        objectName: "showInFileManagerButton"
                        visible: sheet.phase === NewBackupViewModel.Completed
                        symbol: "folder"
                        text: qsTr("Show in file manager")
                        onClicked: if (sheet.flow.completedBackup) FileManager.reveal(sheet.flow.completedBackup.location)
                    }
                    Item {
                        visible: sheet.phase !== NewBackupViewModel.Picking
                        Layout.fillWidth: true
                    }
                    PrimaryActionButton {
                        objectName: "doneButton"
                        visible: sheet.phase === NewBackupViewModel.Completed
                        Layout.minimumWidth: 100
                        text: qsTr("Done")
                        onClicked: sheet.close()
                    }
                    PrimaryActionButton {
                        objectName: "tryAgainButton"
                        visible: sheet.phase === NewBackupViewModel.Failed
                        Layout.minimumWidth: 100
                        text: qsTr("Try Again")
                        onClicked: sheet.flow.resetForNextRun()
                    }
                }
            }
        }
        SheetCloseButton {
            objectName: "newBackupCloseButton"
            z: 2
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 14
            anchors.rightMargin: 14
            onClicked: sheet.close()
        }
    }

    // Return runs the footer's default action.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened
        onActivated: {
            if (sheet.phase === NewBackupViewModel.Picking && sheet.flow.selectedUDID !== "")
                sheet.flow.startBackup()
            else if (sheet.phase === NewBackupViewModel.Completed)
                sheet.close()
            else if (sheet.phase === NewBackupViewModel.Failed)
                sheet.flow.resetForNextRun()
        }
    }

    Component { id: scanningScreen; PhaseScreen { ScanningView { width: parent.width } } }
    Component { id: pickingScreen; PhaseScreen { DevicePickerView { width: parent.width; flow: sheet.flow } } }
    Component {
        id: pairingScreen
        PhaseScreen { PairingView { width: parent.width; device: sheet.flow.phaseDevice || ({}) } }
    }
    Component {
        id: runningScreen
        PhaseScreen { BackupRunningView { width: parent.width; flow: sheet.flow; device: sheet.flow.phaseDevice || ({}) } }
    }
    Component { id: completedScreen; PhaseScreen { BackupCompletedView { width: parent.width; flow: sheet.flow } } }
    Component { id: failedScreen; PhaseScreen { BackupFailedView { width: parent.width; message: sheet.flow.failureMessage } } }
}
