import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quorlin

// A video in a bubble: its poster frame (grabbed off the main thread) fitted into 240 × 240 with
// corners of radius 10, or a 4:3 placeholder until it arrives or when there is none, with the
// play symbol over the centre.
Item {
    id: view
    objectName: "videoThumbnailView"

    required property string file
    property string filename: ""
    property real maxSide: 240
    readonly property bool hasPoster: poster.status === Image.Ready
    readonly property size shownSize: Media.fitInBox(
        hasPoster ? Qt.size(poster.implicitWidth, poster.implicitHeight) : Qt.size(4, 3), maxSide)

    implicitWidth: shownSize.width
    implicitHeight: shownSize.height

    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Video %1").arg(filename)

    Rectangle {
        anchors.fill: parent
        visible: !view.hasPoster
        radius: 10
        color: Theme.scrim(0.15)
    }

    Image {
        id: poster
        anchors.fill: parent
        visible: view.hasPoster
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        smooth: true
        source: Media.posterUrl(view.file, Math.round(10 * Screen.devicePixelRatio))
        // Logical pixels: Qt asks the provider for them times the device pixel ratio.
        sourceSize: Qt.size(view.maxSide, view.maxSide)
    }

    // A soft shadow under the white symbol: a faint dark disc.
    Rectangle {
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: 20
        color: Theme.scrim(0.25)
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: "play.circle.fill"
        size: 36
        color: Theme.onAccent
    }
}
