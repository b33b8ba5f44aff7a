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
    Accessible.onPressAction: if (enabled) clicked()

    onClicked: row.chosen()

    // The row's tint over the sidebar, mixed into one opaque colour, so that what lies over the
    // row's end matches the row exactly.
    readonly property color tint: isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.22)
                                             : (hovered ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.04) : "transparent")
    readonly property color backdrop: Qt.tint(Theme.fieldBackground, tint)

    background: Rectangle {
        color: row.isSelected || row.hovered ? row.backdrop : "transparent"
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

            // The date, and the "Incomplete" badge beside it, or under it when the sidebar has no
            // room for both on one line: the date is never shortened to make room.
            Flow {
                id: titleLine
                Layout.fillWidth: true
                spacing: 6

                Label {
                    id: title
                    objectName: "snapshotTitle"
                    textFormat: Text.PlainText
                    width: Math.min(implicitWidth, titleLine.width)
                    text: row.titleText
                    elide: Text.ElideRight
                    font: Theme.font(14, Font.DemiBold)
                    Accessible.ignored: true
                }
                Item {
                    visible: row.isDamaged
                    width: badge.implicitWidth
                    height: Math.max(title.height, badge.implicitHeight)
                    Label {
                        id: badge
                        objectName: "incompleteBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: qsTr("Incomplete")
                        font: Theme.font(10, Font.DemiBold)
                        color: Theme.onAccent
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
    }

    // Show in file manager and Delete lie over the row's trailing end, on a fade of its
    // background, so they never take width from the date.
    Item {
        id: actions
        objectName: "hoverActions"
        z: 2
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: fade.width + buttons.implicitWidth + 2
        visible: opacity > 0
        opacity: row.hovered ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 120 }
        }

        Rectangle {
            id: fade
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 16
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(row.backdrop.r, row.backdrop.g, row.backdrop.b, 0) }
                GradientStop { position: 1; color: row.backdrop }
            }
        }
        Rectangle {
            anchors.left: fade.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            color: row.backdrop
            radius: 6
            // Square where it meets the fade, round at the row's corners.
            Rectangle {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: parent.radius
                color: row.backdrop
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 2
            anchors.verticalCenter: parent.verticalCenter

            ToolButton {
                objectName: "revealButton"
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
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: row.revealRequested()
            }
            ToolButton {
                objectName: "deleteButton"
                // A folder Quorlin did not make is never deleted by it.
                visible: !row.isReadOnly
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
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: row.deleteRequested()
            }
        }
    }
}
