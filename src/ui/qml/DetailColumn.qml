import QtQuick
import QtQuick.Controls
import Quorlin

// The detail column: the selected conversation. A damaged backup keeps the earlier selection in
// the state, so its conversation is hidden here rather than shown under the wrong backup.
Rectangle {
    id: detail
    objectName: "detailColumn"
    color: Theme.background

    readonly property bool showsConversation: AppState.chatColumn === AppState.Chats

    ChatDetailView {
        anchors.fill: parent
        visible: detail.showsConversation
    }

    Label {
        objectName: "detailColumnEmpty"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: !detail.showsConversation
        text: qsTr("Select a chat")
        color: Theme.secondary
        font: Theme.font(15)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
