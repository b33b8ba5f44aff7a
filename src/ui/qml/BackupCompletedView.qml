import QtQuick
import QtQuick.Layouts
import Quorlin

// A finished snapshot: a green check, the device and size, and the date.
ColumnLayout {
    id: view
    objectName: "backupCompletedView"
    // The flow whose finished snapshot is shown.
    property var flow: null
    spacing: 8

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 16
        implicitWidth: 96
        implicitHeight: 96
        radius: 48
        color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.12)
        CheckmarkGlyph {
            objectName: "completedCheckmark"
            anchors.centerIn: parent
            size: 44
            weight: 0.1
            color: Theme.success
        }
    }
    Text {
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Backup complete")
        font: Theme.font(17, Font.DemiBold)
        color: Theme.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        objectName: "completedDetail"
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        text: view.flow ? view.flow.completedDetail : ""
        font: Theme.font(12)
        color: Theme.secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        objectName: "completedDate"
        Layout.bottomMargin: 16
        text: view.flow ? view.flow.completedDate : ""
        font: Theme.font(11)
        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.26)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
