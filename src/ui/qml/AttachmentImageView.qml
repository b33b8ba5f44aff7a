import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quorlin

// A picture in a bubble: decoded off the main thread at display size, fitted into 240 × 240 with
// corners of radius 10. Until it arrives, a translucent placeholder of the picture's known shape
// with a small spinner; when it cannot be decoded, a "photo" tile with the file name.
Item {
    id: view
    objectName: "attachmentImageView"

    // The picture's file (a path or a file: URL) and the name shown when it cannot be decoded.
    required property string file
    property string filename: ""
    property real maxSide: 240
    readonly property bool failed: picture.status === Image.Error || picture.source.toString() === ""
    readonly property bool loading: picture.status === Image.Loading

    // A picture seen before has its size at once, so the bubble does not jump when it arrives.
    readonly property size knownSize: Media.knownLayoutSize(file)
    readonly property size shownSize: Media.fitInBox(
        picture.status === Image.Ready ? Qt.size(picture.implicitWidth, picture.implicitHeight) : knownSize,
        maxSide)

    implicitWidth: failed ? failureTile.implicitWidth : shownSize.width
    implicitHeight: failed ? failureTile.implicitHeight : shownSize.height

    Accessible.role: Accessible.Graphic
    Accessible.name: failed ? qsTr("Picture %1, not available").arg(filename) : qsTr("Picture %1").arg(filename)

    Rectangle {
        id: placeholder
        anchors.fill: parent
        visible: view.loading
        radius: 10
        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.08)

        BusyIndicator {
            anchors.centerIn: parent
            width: 24
            height: 24
            running: view.loading
        }
    }

    Image {
        id: picture
        anchors.fill: parent
        visible: status === Image.Ready
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        source: Media.pictureUrl(view.file, Math.round(10 * Screen.devicePixelRatio))
        // Logical pixels: Qt asks the provider for them times the device pixel ratio.
        sourceSize: Qt.size(view.maxSide, view.maxSide)
    }

    FileTile {
        id: failureTile
        visible: view.failed
        anchors.left: parent.left
        anchors.top: parent.top
        symbol: "photo"
        filename: view.filename
    }
}
