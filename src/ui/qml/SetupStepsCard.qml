import QtQuick
import QtQuick.Layouts
import Quorlin

// The three steps of connecting an iPhone, with the step `activeStep` highlighted.
Rectangle {
    id: card
    objectName: "setupStepsCard"
    property int activeStep: 1

    function stateOf(number) {
        return number < activeStep ? "done" : number === activeStep ? "active" : "upcoming"
    }

    color: Theme.background
    radius: 10
    implicitWidth: 440
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Setup steps")

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        StepLine {
            Layout.fillWidth: true
            number: 1
            title: qsTr("Connect via USB")
            subtitle: qsTr("Plug your iPhone into this computer.")
            stepState: card.stateOf(1)
        }
        Rectangle { Layout.fillWidth: true; Layout.leftMargin: 44; implicitHeight: 1; color: Theme.separator }
        StepLine {
            Layout.fillWidth: true
            number: 2
            title: qsTr("Unlock your iPhone")
            subtitle: qsTr("Wake the screen and unlock with Face ID, Touch ID, or passcode.")
            stepState: card.stateOf(2)
        }
        Rectangle { Layout.fillWidth: true; Layout.leftMargin: 44; implicitHeight: 1; color: Theme.separator }
        StepLine {
            Layout.fillWidth: true
            number: 3
            title: qsTr("Trust this computer")
            subtitle: qsTr("If prompted, tap Trust and enter your passcode.")
            stepState: card.stateOf(3)
        }
    }
}
