import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// Asking the phone to trust this computer.
ColumnLayout {
    id: view
    objectName: "pairingView"
    property var device: ({})
    spacing: 8

    Spinner {
        objectName: "pairingSpinner"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        size: 32
        running: view.visible
        Accessible.name: qsTr("Pairing")
    }
    Text {
        objectName: "pairingTitle"
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Pairing with ") + (view.device.deviceName || "")
        font: Theme.font(15, Font.DemiBold)
        color: Theme.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.StyledText
        text: qsTr("Tap <b>Trust</b> on your iPhone and enter your passcode if prompted.")
        font: Theme.font(12)
        color: Theme.secondary
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("Tap Trust on your iPhone and enter your passcode if prompted.")
    }
    SetupStepsCard {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 12
        Layout.bottomMargin: 24
        Layout.fillWidth: true
        Layout.maximumWidth: 440
        activeStep: 3
    }
}
