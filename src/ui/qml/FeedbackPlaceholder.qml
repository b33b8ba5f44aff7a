import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// Stands in for the feedback form until it arrives: shows the message the form will start with.
Dialog {
    id: dialog
    objectName: "feedbackPlaceholder"

    property string message: ""

    title: qsTr("Send feedback")
    modal: true
    standardButtons: Dialog.Close
    anchors.centerIn: Overlay.overlay
    width: 420

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        TextArea {
            objectName: "feedbackMessage"
            Layout.fillWidth: true
            text: dialog.message
            wrapMode: TextEdit.Wrap
            readOnly: true
            font: Theme.font(13)
            Accessible.role: Accessible.EditableText
            Accessible.name: qsTr("Feedback message")
        }
    }
}
