import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The heading of one device's snapshots: the phone icon and the device name.
Item {
    id: row
    objectName: "deviceHeaderRow"

    required property string deviceName
    required property string iconName
    required property color iconColor
    required property string accessibleName
    readonly property bool isSnapshot: false

    implicitHeight: 30

    Accessible.role: Accessible.Heading
    Accessible.name: accessibleName

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        anchors.topMargin: 6
        spacing: 6

        SymbolIcon {
            symbol: row.iconName
            size: 16
            color: row.iconColor
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: row.deviceName
            elide: Text.ElideRight
            font: Theme.font(14, Font.DemiBold)
            Accessible.ignored: true
        }
    }
}
