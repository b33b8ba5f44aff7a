import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The chat column with no backup selected.
ColumnLayout {
    spacing: 6

    SymbolIcon {
        Layout.alignment: Qt.AlignHCenter
        symbol: "iphone.gen3"
        size: 36
        color: Theme.secondary
    }
    Label {
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 4
        text: qsTr("Select a backup on the left")
        font: Theme.font(14, Font.DemiBold)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Label {
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: qsTr("Or connect an iPhone to create a fresh one")
        font: Theme.font(11)
        color: Theme.secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
