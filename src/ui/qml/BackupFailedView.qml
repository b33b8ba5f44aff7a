import QtQuick
import QtQuick.Layouts
import Quorlin

// A failed run and what to do about it, in plain language.
ColumnLayout {
    id: view
    objectName: "backupFailedView"
    property string message
    spacing: 8

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 16
        implicitWidth: 88
        implicitHeight: 88
        radius: 44
        color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.12)
        SymbolIcon {
            anchors.centerIn: parent
            symbol: "exclamationmark"
            size: 40
            color: Theme.red
        }
    }
    Text {
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Backup failed")
        font: Theme.font(17, Font.DemiBold)
        color: Theme.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        objectName: "failureMessage"
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 420
        Layout.bottomMargin: 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: view.message
        font: Theme.font(12)
        color: Theme.secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
