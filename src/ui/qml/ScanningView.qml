import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// Waiting for a phone: a breathing halo behind the phone, a plug that keeps plugging in, the
// scanning line and the setup steps.
ColumnLayout {
    id: view
    objectName: "scanningView"
    spacing: 0

    property bool pulse: false
    property bool plugged: false
    property bool glow: false
    // Where the plug sits below the picture's centre: springing in, easing out.
    // Out of the socket it fades away just below the phone, so it never reaches the title (the
    // software renderer does not clip shapes).
    property real plugOffset: plugged ? 72 : 104
    Behavior on plugOffset {
        NumberAnimation {
            duration: view.plugged ? 450 : 550
            easing.type: view.plugged ? Easing.OutBack : Easing.InOutQuad
            easing.overshoot: 1.2
        }
    }

    Item {
        id: picture
        objectName: "scanningPicture"
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 180
        implicitHeight: 200
        clip: true
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("An iPhone waiting for its cable")

        Rectangle {
            id: halo
            anchors.centerIn: parent
            width: 140
            height: 140
            radius: 70
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08)
            scale: view.pulse ? 1.1 : 0.95
            opacity: view.pulse ? 0.4 : 0.9
            Behavior on scale { NumberAnimation { duration: 1400; easing.type: Easing.InOutQuad } }
            Behavior on opacity { NumberAnimation { duration: 1400; easing.type: Easing.InOutQuad } }
        }

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -6
            symbol: "iphone.gen3"
            size: 84
            color: Theme.accent
        }

        // The glow at the phone's port, drawn as layered translucent discs instead of a blur.
        Item {
            id: glowDot
            x: picture.width / 2 - width / 2
            y: picture.height / 2 + 36 - height / 2
            width: 34
            height: 34
            opacity: view.glow ? 0.55 : 0
            Behavior on opacity { NumberAnimation { duration: view.glow ? 250 : 400; easing.type: view.glow ? Easing.OutQuad : Easing.InQuad } }
            Repeater {
                model: [ { size: 34, alpha: 0.25 }, { size: 28, alpha: 0.35 }, { size: 22, alpha: 0.55 }, { size: 18, alpha: 1.0 } ]
                Rectangle {
                    required property var modelData
                    anchors.centerIn: parent
                    width: modelData.size
                    height: modelData.size
                    radius: width / 2
                    color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, modelData.alpha)
                }
            }
        }

        CablePlug {
            id: plug
            x: picture.width / 2 - 12
            y: picture.height / 2 + view.plugOffset - height / 2
            opacity: view.plugged || view.glow ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
        }
    }

    Text {
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        text: qsTr("Connect your iPhone")
        font: Theme.font(17, Font.DemiBold)
        color: Theme.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 4
        spacing: 6
        Spinner {
            objectName: "scanningSpinner"
            size: 16
            running: view.visible
            Accessible.name: qsTr("Scanning for devices")
        }
        Text {
            objectName: "scanningText"
            textFormat: Text.PlainText
            text: qsTr("Scanning for devices…")
            font: Theme.font(12)
            color: Theme.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    SetupStepsCard {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 16
        Layout.fillWidth: true
        Layout.maximumWidth: 440
        activeStep: 1
    }

    // The breathing starts when the view shows and repeats, reversing, for as long as it shows.
    Timer {
        interval: 1400
        repeat: true
        running: view.visible
        triggeredOnStart: true
        onTriggered: view.pulse = !view.pulse
    }

    SequentialAnimation {
        running: view.visible
        PauseAnimation { duration: 600 }
        SequentialAnimation {
            loops: Animation.Infinite
            PropertyAction { target: view; property: "plugged"; value: true }
            PauseAnimation { duration: 350 }
            PropertyAction { target: view; property: "glow"; value: true }
            PauseAnimation { duration: 250 }
            PropertyAction { target: view; property: "glow"; value: false }
            PauseAnimation { duration: 2500 }
            PropertyAction { target: view; property: "plugged"; value: false }
            PauseAnimation { duration: 1200 }
        }
    }
}
