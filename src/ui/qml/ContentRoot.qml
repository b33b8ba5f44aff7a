import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The main window's content: the sidebar at a fixed 260, a divider, then the chat list and the
// detail column in a split view. Once shown, it runs the start-up task of the state.
Item {
    id: root
    objectName: "contentRoot"

    readonly property alias sidebar: sidebar
    readonly property alias chatList: chatList
    readonly property alias detail: detail

    Component.onCompleted: AppState.startUp()

    // The chat-list search; Ctrl+F belongs to the conversation's message search.
    Shortcut {
        sequence: "Ctrl+Shift+F"
        onActivated: chatList.focusSearch()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        DevicesListView {
            id: sidebar
            Layout.fillHeight: true
            Layout.preferredWidth: 260
            Layout.minimumWidth: 260
            Layout.maximumWidth: 260
        }

        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: Theme.separator
        }

        SplitView {
            id: split
            objectName: "columnsSplit"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal
            // A hairline like the sidebar's, with a wider invisible grip for the pointer.
            handle: Rectangle {
                implicitWidth: 1
                color: Theme.separator
                containmentMask: Item {
                    x: -3
                    width: 7
                    height: parent ? parent.height : 0
                }
            }

            ChatListView {
                id: chatList
                SplitView.minimumWidth: 260
                SplitView.preferredWidth: 300
                // The list gives way first when the window narrows, down to its minimum, so that
                // the detail column keeps its own.
                SplitView.maximumWidth: Math.max(260, Math.min(320, split.width - detail.SplitView.minimumWidth - 1))
            }

            DetailColumn {
                id: detail
                // What is left at the window's minimum width of 980 once the sidebar, the list at its
                // minimum and the two hairlines are laid out; 480 would push Export off the edge.
                SplitView.minimumWidth: 456
                SplitView.preferredWidth: 640
                SplitView.fillWidth: true
            }
        }
    }
}
