import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The running backup, shown under the sidebar while its sheet is closed; a click reopens it.
AbstractButton {
    id: overlay

    property var progress: null

    signal tapped()

    hoverEnabled: true
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight
    onClicked: overlay.tapped()

    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: qsTr("Click to open backup window")
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Backing up… %1").arg(percent.text)
    Accessible.description: qsTr("Click to open backup window")

    contentItem: Item {}
    background: Rectangle {
        id: frame
        implicitWidth: column.implicitWidth + 24
        implicitHeight: column.implicitHeight + 20
        radius: 10
        color: Theme.background
        border.width: 0.5
        border.color: Theme.separator

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 8

            RowLayout {
                spacing: 8
                Layout.fillWidth: true

                Spinner {
                    objectName: "overlaySpinner"
                    size: 16
                    running: overlay.visible
                    Accessible.name: qsTr("Backing up")
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: qsTr("Backing up…")
                    font: Theme.font(13, Font.Medium)
                }
                Label {
                    id: percent
                    objectName: "overlayPercent"
                    textFormat: Text.PlainText
                    text: Desktop.percentText(overlay.progress ? overlay.progress.percent : 0)
                    font: Theme.font(13)
                    color: Theme.secondary
                }
            }
            ProgressBar {
                Layout.fillWidth: true
                from: 0
                to: 100
                value: overlay.progress ? overlay.progress.percent : 0
            }
        }
    }
}
