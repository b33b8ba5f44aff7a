import QtQuick
import QtQuick.Layouts
import Quorlin

// The orange banner while the phone waits for the person: unlock, trust, password.
Rectangle {
    id: banner
    objectName: "actionNeededBanner"
    property string message
    property bool pulse: false

    implicitHeight: row.implicitHeight + 32
    radius: 12
    color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.14)
    border.width: 1.5
    border.color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.55)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: qsTr("Action needed on iPhone") + ". " + messageText.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 44
            implicitHeight: 44
            Rectangle {
                anchors.fill: parent
                radius: 22
                color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.25)
                scale: banner.pulse ? 1.15 : 1
                opacity: banner.pulse ? 0.4 : 0.9
                Behavior on scale { NumberAnimation { duration: 1000; easing.type: Easing.InOutQuad } }
                Behavior on opacity { NumberAnimation { duration: 1000; easing.type: Easing.InOutQuad } }
            }
            SymbolIcon {
                anchors.centerIn: parent
                symbol: "lock.iphone"
                size: 22
                color: Theme.orange
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                textFormat: Text.PlainText
                text: qsTr("Action needed on iPhone")
                font: Theme.font(13, Font.Bold)
                color: Theme.text
                Accessible.ignored: true
            }
            Text {
                id: messageText
                objectName: "actionNeededMessage"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: banner.message !== "" ? banner.message : qsTr("Check your iPhone for a prompt.")
                font: Theme.font(12)
                color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.85)
                wrapMode: Text.WordWrap
                Accessible.ignored: true
            }
        }
    }

    Timer {
        interval: 1000
        repeat: true
        running: banner.visible
        triggeredOnStart: true
        onTriggered: banner.pulse = !banner.pulse
    }
}
