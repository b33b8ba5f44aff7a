import QtQuick
import QtQuick.Controls
import Quorlin

// The detail column: the selected conversation.
Rectangle {
    id: detail
    objectName: "detailColumn"
    color: Theme.white

    ChatDetailView {
        anchors.fill: parent
    }
}
