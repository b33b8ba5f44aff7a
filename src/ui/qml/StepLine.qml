import QtQuick
import QtQuick.Layouts
import Quorlin

// One numbered step of the setup card: a circle (done, active or upcoming) and two lines.
Item {
    id: step
    objectName: "stepLine" + number
    property int number
    property string title
    property string subtitle
    // "done", "active" or "upcoming"
    property string stepState: "upcoming"

    implicitHeight: row.implicitHeight + 20
    implicitWidth: row.implicitWidth + 28
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ". " + subtitle + (step.stepState === "done" ? qsTr(" (done)") : "")

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12

        Rectangle {
            objectName: "stepCircle"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            implicitWidth: 22
            implicitHeight: 22
            radius: 11
            color: step.stepState === "done" ? Theme.success
                 : step.stepState === "active" ? Theme.accent
                 : Qt.rgba(Theme.secondary.r, Theme.secondary.g, Theme.secondary.b, 0.18)

            CheckmarkGlyph {
                objectName: "stepCheckmark"
                anchors.centerIn: parent
                visible: step.stepState === "done"
                size: 12
                weight: 0.16
                color: Theme.onAccent
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: step.stepState !== "done"
                text: step.number
                font: Theme.font(11, Font.DemiBold)
                color: step.stepState === "active" ? Theme.onAccent : Theme.secondary
                Accessible.ignored: true
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: step.title
                font: Theme.font(12, Font.Medium)
                color: step.stepState === "upcoming" ? Theme.secondary : Theme.text
                wrapMode: Text.WordWrap
                Accessible.ignored: true
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: step.subtitle
                font: Theme.font(11)
                color: Theme.secondary
                wrapMode: Text.WordWrap
                Accessible.ignored: true
            }
        }
    }
}
