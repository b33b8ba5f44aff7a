import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Quorlin

// A busy indicator drawn as a turning three-quarter arc: the style's own one collapses to a dot
// at small sizes under the software renderer.
BusyIndicator {
    id: spinner
    objectName: "spinner"
    property int size: 16
    property color color: Theme.secondary

    implicitWidth: size
    implicitHeight: size
    padding: 0
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Working")

    contentItem: Item {
        implicitWidth: spinner.size
        implicitHeight: spinner.size
        opacity: spinner.running ? 1 : 0

        Shape {
            id: arc
            objectName: "spinnerArc"
            readonly property real stroke: Math.max(1.5, spinner.size / 8)
            anchors.fill: parent
            antialiasing: true
            ShapePath {
                strokeColor: spinner.color
                strokeWidth: arc.stroke
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: arc.width / 2
                    centerY: arc.height / 2
                    radiusX: (arc.width - arc.stroke) / 2
                    radiusY: (arc.height - arc.stroke) / 2
                    startAngle: -90
                    sweepAngle: 270
                }
            }
            NumberAnimation on rotation {
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: spinner.running && spinner.visible
            }
        }
    }
}
