import QtQuick
import QtQuick.Controls
import Quorlin

// Covers a message sent with Invisible Ink with a speckle in the bubble's colours, as the phone
// does, until it is pressed. The speckle is the same each time it is drawn, so a repaint does not
// flicker.
Item {
    id: cover
    objectName: "inkCover"

    property color fill: Theme.fieldBackground
    property color speck: Theme.secondary
    property real radius: 17

    signal revealRequested()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Reveal Message")
    Accessible.description: qsTr("Hidden with Invisible Ink")
    Accessible.focusable: true
    Accessible.onPressAction: cover.revealRequested()
    Keys.onSpacePressed: cover.revealRequested()
    Keys.onReturnPressed: cover.revealRequested()

    Canvas {
        id: speckle
        anchors.fill: parent
        onPaint: {
            const context = getContext("2d");
            context.reset();
            context.beginPath();
            context.roundedRect(0, 0, width, height, cover.radius, cover.radius);
            context.fillStyle = cover.fill;
            context.fill();
            context.clip();
            // A fixed linear congruential sequence: the same dots for the same size.
            let seed = 12345;
            const next = () => {
                seed = (seed * 1103515245 + 12345) % 2147483648;
                return seed / 2147483648;
            };
            context.fillStyle = cover.speck;
            const dots = Math.floor(width * height / 18);
            for (let i = 0; i < dots; ++i) {
                context.globalAlpha = 0.35 + 0.65 * next();
                const size = 1 + next() * 1.5;
                context.fillRect(next() * width, next() * height, size, size);
            }
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }
    onFillChanged: speckle.requestPaint()
    onSpeckChanged: speckle.requestPaint()

    Rectangle {
        anchors.fill: parent
        radius: cover.radius
        color: "transparent"
        border.width: cover.activeFocus ? 2 : 0
        border.color: Theme.accent
    }

    // Takes the press, so the covered text below can be neither selected nor followed.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton
        onClicked: cover.revealRequested()
    }
}
