import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quorlin

// A conversation's round badge: two people for a group, otherwise the contact's photo or the
// title's initials.
Rectangle {
    id: avatar

    property string initials: ""
    property bool isGroup: false
    property string photoSource: ""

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
    Image {
        id: photo
        anchors.fill: parent
        visible: !avatar.isGroup && status === Image.Ready
        source: avatar.isGroup ? "" : avatar.photoSource
        // Logical pixels: Qt asks the provider for them times the device pixel ratio.
        sourceSize.width: Math.ceil(avatar.width)
        sourceSize.height: Math.ceil(avatar.height)
        asynchronous: true
        smooth: true
    }
    Label {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: !avatar.isGroup && !photo.visible
        text: avatar.initials
        font: Theme.font(12, Font.DemiBold)
        color: Theme.secondary
    }
}
