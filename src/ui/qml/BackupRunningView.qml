import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The running backup: the action-needed banner while the phone waits for the person, the
// percentage and its bar, elapsed and remaining time, the cancel link and the live log.
ColumnLayout {
    id: view
    objectName: "backupRunningView"
    required property var flow
    property var device: ({})
    readonly property var progress: flow.progress
    readonly property bool awaiting: progress ? progress.awaitingUserAction : false
    property bool showLogs: false
    spacing: 0

    ActionNeededBanner {
        Layout.fillWidth: true
        Layout.bottomMargin: 16
        visible: opacity > 0
        opacity: view.awaiting ? 1 : 0
        message: view.progress ? view.progress.statusMessage : ""
        transform: Translate { y: view.awaiting ? 0 : -10; Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } } }
        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    }

    Text {
        objectName: "runningTitle"
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Backing up ") + (view.device.deviceName || "")
        font: Theme.font(17, Font.DemiBold)
        color: Theme.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        objectName: "runningStatus"
        textFormat: Text.PlainText
        visible: !view.awaiting
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 4
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: view.progress && view.progress.statusMessage !== "" ? view.progress.statusMessage
                                                                  : qsTr("Working — keep your iPhone unlocked.")
        font: Theme.font(12)
        color: Theme.secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Rectangle {
        objectName: "progressCard"
        Layout.topMargin: 16
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 32
        radius: 10
        color: Theme.background

        ColumnLayout {
            id: card
            anchors.fill: parent
            anchors.margins: 16
            spacing: 10
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "percentText"
                    textFormat: Text.PlainText
                    text: Math.floor(view.progress ? view.progress.percent : 0) + "%"
                    font: Theme.font(32, Font.DemiBold)
                    color: Theme.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "elapsedText"
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignBaseline
                    text: view.flow.elapsedText
                    font: Theme.font(12)
                    color: Theme.secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            ProgressBar {
                objectName: "progressBar"
                Layout.fillWidth: true
                from: 0
                to: 100
                value: view.progress ? view.progress.percent : 0
                Accessible.role: Accessible.ProgressBar
                Accessible.name: qsTr("Backup progress")
            }
        }
    }

    RowLayout {
        Layout.topMargin: 10
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        AbstractButton {
            id: cancelLink
            objectName: "cancelBackupButton"
            enabled: !view.flow.isCancelling
            implicitWidth: cancelLabel.implicitWidth
            implicitHeight: cancelLabel.implicitHeight
            Accessible.role: Accessible.Button
            Accessible.name: cancelLabel.text
            onClicked: view.flow.requestCancel()
            contentItem: Text {
                id: cancelLabel
                text: view.flow.isCancelling ? qsTr("Cancelling…") : qsTr("Cancel Backup")
                font.pixelSize: 13
                font.underline: !view.flow.isCancelling
                color: view.flow.isCancelling ? Theme.secondary : Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.85)
                Accessible.ignored: true
            }
        }
    }

    RowLayout {
        Layout.topMargin: 6
        Layout.fillWidth: true
        AbstractButton {
            objectName: "showLogsButton"
            implicitWidth: logsLabel.implicitWidth
            implicitHeight: logsLabel.implicitHeight
            Accessible.role: Accessible.Button
            Accessible.name: view.showLogs ? qsTr("Hide Logs") : qsTr("Show Logs")
            onClicked: view.showLogs = !view.showLogs
            contentItem: RowLayout {
                id: logsLabel
                spacing: 6
                SymbolIcon {
                    symbol: view.showLogs ? "chevron.down" : "chevron.right"
                    color: Theme.secondary
                    size: 12
                }
                Text {
                    textFormat: Text.PlainText
                    text: view.showLogs ? qsTr("Hide Logs") : qsTr("Show Logs")
                    font: Theme.font(12)
                    color: Theme.secondary
                    Accessible.ignored: true
                }
            }
        }
        Item { Layout.fillWidth: true }
    }

    LiveLogView {
        Layout.topMargin: 8
        Layout.fillWidth: true
        flow: view.flow
        visible: opacity > 0
        opacity: view.showLogs ? 1 : 0
        transform: Translate { y: view.showLogs ? 0 : -8; Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } } }
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
    }
}
