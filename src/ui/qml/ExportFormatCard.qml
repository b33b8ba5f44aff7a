import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// One export format: its symbol, title and description, and a chevron, or a spinner with the
// progress while this format is being exported.
AbstractButton {
    id: card

    property string format: ""
    property string title: ""
    property string description: ""
    property string symbol: "doc"
    property bool isWorking: false
    property bool isDisabled: false
    property bool highlighted: false
    property string progressText: ""

    implicitHeight: Math.max(64, row.implicitHeight + 20)
    enabled: !isDisabled
    opacity: isDisabled && !isWorking ? 0.45 : 1
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: title + ". " + description
    Accessible.description: isWorking ? progressText : ""
    Accessible.onPressAction: if (enabled) clicked()

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 10
        color: card.hovered ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.05) : Theme.background
        border.width: card.highlighted || card.activeFocus ? 2 : 1
        border.color: card.hovered || card.highlighted || card.activeFocus
                      ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.65)
                      : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.12)
    }

    contentItem: RowLayout {
        id: row
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 8
            color: Theme.fieldBackground
            SymbolIcon {
                anchors.centerIn: parent
                symbol: card.symbol
                size: 24
                color: Theme.accent
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                textFormat: Text.PlainText
                text: card.title
                font: Theme.font(14, Font.DemiBold)
                color: Theme.text
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.isWorking && card.progressText.length > 0 ? card.progressText : card.description
                font: Theme.font(12)
                color: Theme.secondary
                wrapMode: Text.Wrap
            }
        }

        Item {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            SymbolIcon {
                anchors.centerIn: parent
                visible: !card.isWorking
                symbol: "chevron.right"
                size: 14
                color: Theme.secondary
            }
            BusyIndicator {
                objectName: "exportSpinner"
                anchors.fill: parent
                visible: card.isWorking
                running: card.isWorking
            }
        }
    }
}
