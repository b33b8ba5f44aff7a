import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// One backup snapshot in the sidebar: its state icon, its date, its age and size, the
// "Incomplete" badge when damaged, and, under the pointer, Show in file manager and Delete.
ItemDelegate {
    id: row
    objectName: "snapshotRow"

    required property int index
    required property string location
    required property string titleText
    required property string detailText
    required property bool isDamaged
    required property bool isEncrypted
    required property bool isReadOnly
    required property bool isSelected
    required property string iconName
    required property color iconColor
    required property string accessibleName
    required property string deleteMessage
    readonly property bool isSnapshot: true

    signal chosen()
    signal revealRequested()
    signal deleteRequested()

    leftPadding: 20
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    highlighted: isSelected
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.selectable: true
    Accessible.selected: isSelected

    onClicked: row.chosen()

    background: Rectangle {
        color: row.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.22)
                              : (row.hovered ? Qt.rgba(0, 0, 0, 0.04) : "transparent")
        radius: 6
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
    }

    contentItem: RowLayout {
        spacing: 8

        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            symbol: row.iconName
            size: 16
            color: row.iconColor
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Label {
                    objectName: "snapshotTitle"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    text: row.titleText
                    elide: Text.ElideRight
                    font: Theme.font(14, Font.DemiBold)
                    Accessible.ignored: true
                }
                Label {
                    id: badge
                    objectName: "incompleteBadge"
                    textFormat: Text.PlainText
                    Layout.minimumWidth: implicitWidth
                    visible: row.isDamaged
                    text: qsTr("Incomplete")
                    font: Theme.font(10, Font.DemiBold)
                    color: Theme.white
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 1
                    bottomPadding: 1
                    background: Rectangle {
                        radius: height / 2
                        color: Theme.orange
                    }
                    Accessible.ignored: true
                }
            }
            Label {
                objectName: "snapshotDetail"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: row.detailText
                elide: Text.ElideRight
                font: Theme.font(12)
                color: Theme.secondary
                Accessible.ignored: true
            }
        }

        ToolButton {
            objectName: "revealButton"
            // Out of the layout while faded out, so the date is not cut short.
            visible: opacity > 0
            opacity: row.hovered ? 1 : 0
            enabled: row.hovered
            icon.name: Icons.name("folder")
            icon.color: Theme.secondary
            icon.width: 16
            icon.height: 16
            flat: true
            implicitHeight: 28
            implicitWidth: 28
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Show in file manager")
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Show in file manager")
            onClicked: row.revealRequested()
            Behavior on opacity {
                NumberAnimation { duration: 120 }
            }
        }
        ToolButton {
            objectName: "deleteButton"
            // A folder Quorlin did not make is never deleted by it.
            visible: !row.isReadOnly && opacity > 0
            opacity: row.hovered ? 1 : 0
            enabled: row.hovered
            icon.name: Icons.name("trash")
            icon.color: Theme.red
            icon.width: 16
            icon.height: 16
            flat: true
            implicitHeight: 28
            implicitWidth: 28
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Delete backup")
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Delete backup")
            onClicked: row.deleteRequested()
            Behavior on opacity {
                NumberAnimation { duration: 120 }
            }
        }
    }
}
