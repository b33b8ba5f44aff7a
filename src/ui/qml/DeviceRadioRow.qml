import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// One connected phone in the picker: a radio mark, the phone, its name with the trust badge, and
// its model and iOS version. Clicking anywhere on the row chooses it.
AbstractButton {
    id: row
    objectName: "deviceRow"
    // The device record: udid, deviceName, productType, iosVersion, isPaired.
    property var device: ({})
    property bool isSelected: false

    checkable: true
    checked: isSelected
    hoverEnabled: true
    // The row's size comes from its content and these margins, so the card around the rows always
    // holds them whole.
    leftPadding: 14
    rightPadding: 14
    topPadding: 12
    bottomPadding: 12
    implicitWidth: leftPadding + content.implicitWidth + rightPadding
    implicitHeight: topPadding + content.implicitHeight + bottomPadding
    Accessible.role: Accessible.RadioButton
    Accessible.name: (device.deviceName || "") + ", " + trust.text + ", " + detail.text
    Accessible.checkable: true
    Accessible.checked: isSelected

    PlainToolTip {
        objectName: "deviceIdentifierTip"
        visible: row.hovered && text !== ""
        delay: 800
        text: row.device.udid || ""
    }

    background: Rectangle {
        color: row.hovered ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.03) : "transparent"
    }

    contentItem: RowLayout {
        id: content
        spacing: 12

        RadioMark {
            Layout.alignment: Qt.AlignVCenter
            checked: row.isSelected
            size: 16
        }
        Item {
            implicitWidth: 24
            implicitHeight: 24
            SymbolIcon {
                anchors.centerIn: parent
                symbol: "iphone.gen3"
                size: 22
                color: Theme.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                spacing: 6
                Text {
                    objectName: "deviceName"
                    textFormat: Text.PlainText
                    text: row.device.deviceName || ""
                    font: Theme.font(13, Font.Medium)
                    color: Theme.text
                    Accessible.ignored: true
                }
                TrustBadge {
                    id: trust
                    isPaired: !!row.device.isPaired
                }
            }
            Text {
                id: detail
                objectName: "deviceDetail"
                textFormat: Text.PlainText
                text: (row.device.productType || "") + " · iOS " + (row.device.iosVersion || "")
                font: Theme.font(11)
                color: Theme.secondary
                Accessible.ignored: true
            }
        }
        Item {
            Layout.fillWidth: true
        }
    }
}
