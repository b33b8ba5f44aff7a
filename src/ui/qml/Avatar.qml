import QtQuick
import QtQuick.Controls
import Quorlin

// A conversation's round badge: two people for a group, otherwise the title's initials.
Rectangle {
    id: avatar

    property string initials: ""
    property bool isGroup: false

    implicitWidth: 32
    implicitHeight: 32
    radius: 16
    color: Theme.fieldBackground
    Accessible.ignored: true

    SymbolIcon {
        anchors.centerIn: parent
        visible: avatar.isGroup
        symbol: "person.2.fill"
        size: 14
        color: Theme.secondary
    }
    Label {
        anchors.centerIn: parent
        visible: !avatar.isGroup
        text: avatar.initials
        font: Theme.font(12, Font.DemiBold)
        color: Theme.secondary
    }
}
