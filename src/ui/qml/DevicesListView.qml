import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.qmlmodels
import Quorlin

// The sidebar: New Backup, the backups grouped by device, the running backup's overlay and
// Send feedback. Choosing a row selects that backup; the state opens it.
Rectangle {
    id: sidebar
    objectName: "devicesListView"
    color: Theme.fieldBackground

    // The backup awaiting delete confirmation: its row's values, or null.
    property var pendingDelete: null
    // The feedback sheet is shown.
    property bool showFeedback: false

    readonly property var newBackup: AppState.newBackup
    readonly property var progress: newBackup ? newBackup.progress : null

    // Moves the keyboard selection to the next snapshot row up or down, over the device headers.
    function step(direction) {
        const location = AppState.backupList.locationAfter(backupList.currentIndex, direction)
        if (location === "")
            return
        backupList.currentIndex = AppState.backupList.rowOfLocation(location)
        backupList.positionViewAtIndex(backupList.currentIndex, ListView.Contain)
        AppState.selectBackup(location)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PrimaryActionButton {
            objectName: "newBackupButton"
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.bottomMargin: 6
            text: qsTr("New Backup")
            symbol: "plus"
            font: Theme.font(13, Font.DemiBold)
            onClicked: sidebar.newBackup.windowVisible = true
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 6
            Layout.topMargin: 6
            spacing: 4

            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: qsTr("Backups")
                font: Theme.font(11, Font.DemiBold)
                color: Theme.secondary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ToolButton {
                objectName: "refreshButton"
                icon.name: Icons.name("arrow.clockwise")
                icon.color: Theme.secondary
                icon.width: 16
                icon.height: 16
                flat: true
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("Refresh devices and backups")
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Refresh devices and backups")
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: AppState.refresh()
            }
        }

        Label {
            objectName: "noBackupsText"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            topPadding: 4
            bottomPadding: 4
            leftPadding: 4
            visible: AppState.backupList.count === 0
            wrapMode: Text.WordWrap
            text: qsTr("No backups yet. Tap \"New Backup\" above to create one.")
            font: Theme.font(13)
            color: Theme.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ListView {
            id: backupList
            objectName: "backupList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: count > 0
            clip: true
            focus: true
            keyNavigationEnabled: false
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            model: AppState.backupList
            currentIndex: -1
            ScrollBar.vertical: ScrollBar {}

            Accessible.role: Accessible.List
            Accessible.name: qsTr("Backups")

            Keys.onUpPressed: sidebar.step(-1)
            Keys.onDownPressed: sidebar.step(1)

            // The selection made elsewhere (the start-up refresh, a finished backup) is shown here.
            Connections {
                target: AppState
                function onSelectedBackupChanged() {
                    const chosen = AppState.selectedBackup
                    backupList.currentIndex = chosen ? AppState.backupList.rowOfLocation(chosen.location) : -1
                }
                function onBackupsChanged() {
                    const chosen = AppState.selectedBackup
                    backupList.currentIndex = chosen ? AppState.backupList.rowOfLocation(chosen.location) : -1
                }
            }

            delegate: DelegateChooser {
                role: "kind"

                DelegateChoice {
                    roleValue: "device"
                    DeviceHeaderRow {
                        width: ListView.view.width
                    }
                }
                DelegateChoice {
                    roleValue: "snapshot"
                    SnapshotRow {
                        width: ListView.view.width
                        onChosen: {
                            backupList.forceActiveFocus()
                            backupList.currentIndex = index
                            AppState.selectBackup(location)
                        }
                        onRevealRequested: FileManager.reveal(location)
                        onDeleteRequested: sidebar.pendingDelete = { "location": location, "message": deleteMessage }
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
            visible: !backupList.visible
        }

        BackupProgressOverlay {
            objectName: "backupProgressOverlay"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            visible: sidebar.progress !== null && sidebar.progress.isRunning && !sidebar.newBackup.windowVisible
            progress: sidebar.progress
            onTapped: sidebar.newBackup.windowVisible = true
        }

        ToolButton {
            objectName: "sendFeedbackButton"
            Layout.leftMargin: 8
            Layout.bottomMargin: 8
            text: qsTr("Send feedback")
            icon.name: Icons.name("envelope")
            icon.color: Theme.secondary
            icon.width: 16
            icon.height: 16
            font: Theme.font(13)
            flat: true
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Send feedback to Quorlin support")
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: ApplicationWindow.window.openFeedback("")
        }
    }

    DeleteBackupDialog {
        id: deleteDialog
        objectName: "deleteBackupDialog"
        anchors.centerIn: Overlay.overlay
        pending: sidebar.pendingDelete
        onConfirmed: location => AppState.deleteBackup(location)
        onClosed: sidebar.pendingDelete = null
    }
}
