import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// Choosing the phone to back up: one radio row per connected device, a warning when the backups
// folder may be too small, the time hint and the help disclosure.
ColumnLayout {
    id: view
    objectName: "devicePickerView"
    required property var flow
    readonly property var devices: AppState.devices
    spacing: 0

    // The free-space check follows the chosen device.
    Binding {
        target: BackupSpaceCheck
        property: "udid"
        value: view.flow.selectedUDID
    }

    Text {
        objectName: "pickerTitle"
        textFormat: Text.PlainText
        text: view.devices.length === 1 ? qsTr("Ready to back up") : qsTr("Choose a device")
        font: Theme.font(17, Font.DemiBold)
        color: Theme.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Rectangle {
        objectName: "deviceCard"
        Layout.topMargin: 4 + 12
        Layout.fillWidth: true
        Layout.maximumWidth: 460
        implicitHeight: rows.implicitHeight
        color: Theme.background
        radius: 10
        clip: true
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Connected devices")

        ColumnLayout {
            id: rows
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            Repeater {
                model: view.devices
                ColumnLayout {
                    id: entry
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 0
                    DeviceRadioRow {
                        Layout.fillWidth: true
                        device: entry.modelData
                        isSelected: view.flow.selectedUDID === entry.modelData.udid
                        onClicked: view.flow.selectedUDID = entry.modelData.udid
                    }
                    Rectangle {
                        visible: entry.index < view.devices.length - 1
                        Layout.fillWidth: true
                        Layout.leftMargin: 56
                        implicitHeight: 1
                        color: Theme.separator
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "spaceWarning"
        visible: BackupSpaceCheck.warning !== ""
        Layout.topMargin: 12
        Layout.fillWidth: true
        Layout.maximumWidth: 460
        implicitHeight: warningRow.implicitHeight + 20
        radius: 8
        color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.12)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: BackupSpaceCheck.warning

        RowLayout {
            id: warningRow
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "exclamationmark.triangle.fill"
                size: 14
                color: Theme.orange
            }
            Text {
                objectName: "spaceWarningText"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: BackupSpaceCheck.warning
                font: Theme.font(12)
                color: Theme.text
                wrapMode: Text.WordWrap
                Accessible.ignored: true
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        Layout.topMargin: 12
        Layout.fillWidth: true
        Layout.maximumWidth: 420
        text: qsTr("Keep your device unlocked and connected. Larger libraries can take 5–30 minutes.")
        font: Theme.font(11)
        color: Theme.secondary
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    HelpDisclosure {
        Layout.topMargin: 8 + 8
        Layout.fillWidth: true
    }
}
