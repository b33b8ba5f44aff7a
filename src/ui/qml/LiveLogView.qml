import QtQuick
import Quorlin

// The running backup's last 200 output lines, read again every 1.2 seconds while shown.
Rectangle {
    id: view
    objectName: "liveLogView"
    required property var flow
    property string text

    implicitHeight: 160
    radius: 8
    clip: true
    color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.7)

    LogTextView {
        anchors.fill: parent
        text: view.text !== "" ? view.text : qsTr("Waiting for output…")
    }

    Timer {
        interval: 1200
        repeat: true
        running: view.visible
        triggeredOnStart: true
        onTriggered: view.text = view.flow.recentLogText(200)
    }
}
