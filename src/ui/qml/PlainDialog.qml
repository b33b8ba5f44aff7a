import QtQuick
import QtQuick.Controls
import Quorlin

// The one look of Quorlin's small dialogs: a rounded white card with a shadow-like rim, a bold
// title and room around the text, centred over the window it belongs to.
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 20
    topPadding: 8
    bottomPadding: 16

    header: Label {
        textFormat: Text.PlainText
        text: dialog.title
        visible: text !== ""
        topPadding: 20
        leftPadding: 20
        rightPadding: 20
        font: Theme.font(15, Font.DemiBold)
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    background: Rectangle {
        radius: 12
        color: Theme.white
        border.color: Qt.rgba(0, 0, 0, 0.14)
        // A soft rim under the card, since the software renderer draws no blur.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.margins: -3
            anchors.topMargin: -1
            radius: parent.radius + 3
            color: Qt.rgba(0, 0, 0, 0.08)
        }
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.25)
    }
}
