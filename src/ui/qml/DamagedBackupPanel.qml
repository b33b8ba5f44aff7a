import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// A backup that was interrupted: it cannot be opened, only deleted, and support can be mailed.
ColumnLayout {
    id: panel

    // Quorlin deletes only the backups it made.
    property bool canDelete: true

    spacing: 10

    Item {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 80
        implicitHeight: 80

        SymbolIcon {
            anchors.centerIn: parent
            symbol: "exclamationmark.triangle.fill"
            size: 36
            color: Theme.orange
        }
    }
    Text {
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Backup is incomplete")
        font: Theme.font(16, Font.DemiBold)
        color: Theme.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Label {
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 320
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: qsTr("This backup was interrupted and can't be opened.\nYou can delete it and create a new one.")
        font: Theme.font(12)
        color: Theme.secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    PrimaryActionButton {
        objectName: "deleteDamagedButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 6
        Layout.minimumWidth: 180
        implicitHeight: 30
        visible: panel.canDelete
        text: qsTr("Delete Backup")
        symbol: "trash"
        tint: Theme.red
        font: Theme.font(13, Font.Medium)
        onClicked: AppState.deleteDamagedBackup()
    }
    Button {
        objectName: "contactSupportButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.minimumWidth: 180
        text: qsTr("Contact Support")
        icon.name: Icons.name("envelope")
        icon.width: 16
        icon.height: 16
        font: Theme.font(13, Font.Medium)
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: if (enabled) clicked()
        onClicked: Desktop.contactSupportAboutDamagedBackup()
    }
}
