pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quorlin

// The scrolling column of message bubbles. Opens at the last message and stays pinned there while
// the rows above settle (pictures arriving), until the user scrolls; centres the current search
// result; offers a button back to the end once scrolled up.
ListView {
    id: view
    objectName: "chatMessagesView"

    required property ChatDetailViewModel viewModel
    // Whether the view sits at its end and follows it as rows above grow (pictures arriving). The
    // user scrolling, a search result or the keyboard lets go of the end; scrolling back takes it.
    property bool pinned: true
    property bool restingAtEnd: false
    property bool isScrolledUp: false
    property string quickLookPath: ""
    // How many messages are chosen for "Copy All Selected"; the model keeps the choice.
    readonly property int selectionCount: viewModel.messages.selectedCount
    readonly property real distanceToEnd: Math.max(0, originY + contentHeight + bottomMargin - (contentY + height))

    signal previewRequested(string file)
    signal saveAttachmentRequested(string file, string fileName)

    model: viewModel.messages
    reuseItems: true
    // The neutral incoming grey follows the window's scheme.
    Binding {
        target: view.viewModel.messages
        property: "darkScheme"
        value: Theme.dark
    }
    clip: true
    spacing: 0
    topMargin: 12
    bottomMargin: 12
    boundsBehavior: Flickable.StopAtBounds
    cacheBuffer: 800
    keyNavigationEnabled: true
    activeFocusOnTab: true
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Messages")

    ScrollBar.vertical: ScrollBar {
        objectName: "messagesScrollBar"
        onPressedChanged: view.pinned = !pressed && view.distanceToEnd < 4
    }

    delegate: MessageBubble {
        width: view.width
        onPreviewRequested: file => {
            view.quickLookPath = file;
            view.previewRequested(file);
        }
        onSelectionToggled: row => view.viewModel.messages.toggleSelected(row)
        onCopyRequested: row => Clipboard.setText(plainText)
        onCopySelectedRequested: view.copySelection()
        onSaveAttachmentRequested: (file, name) => view.saveAttachmentRequested(file, name)
        onRevealAttachmentRequested: file => FileManager.reveal(file)
        onInkRevealRequested: row => view.viewModel.messages.revealInk(row)
    }

    function copySelection() {
        Clipboard.setText(viewModel.messages.selectedText());
    }

    // Scrolls to `target` content position, animated when it is near; a far jump builds no rows
    // in between.
    function glideTo(previousY) {
        const target = contentY;
        if (Math.abs(target - previousY) > 2 * height)
            return;
        const wasPinned = pinned;
        restingAtEnd = true;
        contentY = previousY;
        restingAtEnd = false;
        pinned = wasPinned;
        glide.to = target;
        glide.restart();
    }

    // positionViewAtEnd leaves out the bottom margin, so the last bubble would touch the edge.
    function restAtEnd() {
        restingAtEnd = true;
        positionViewAtEnd();
        const end = originY + contentHeight + bottomMargin - height;
        if (end > contentY)
            contentY = end;
        restingAtEnd = false;
        pinned = true;
    }

    function scrollToEnd(animated) {
        const previousY = contentY;
        restAtEnd();
        if (animated)
            glideTo(previousY);
    }

    function centreRow(row) {
        if (row < 0 || row >= count)
            return;
        const previousY = contentY;
        positionViewAtIndex(row, ListView.Center);
        glideTo(previousY);
    }

    function settleAtEnd() {
        restAtEnd();
    }

    NumberAnimation {
        id: glide
        target: view
        property: "contentY"
        duration: 250
        easing.type: Easing.InOutQuad
        onStopped: view.pinned = view.distanceToEnd < 4
    }

    onMovementStarted: pinned = false
    onMovementEnded: pinned = distanceToEnd < 4
    onCurrentIndexChanged: if (activeFocus && currentIndex < count - 1) pinned = false
    // After the layout that changed the height is done, and only if nothing moved the view meanwhile.
    function followEnd() {
        if (pinned && count > 0 && !glide.running && !restingAtEnd)
            Qt.callLater(view.restAtEndIfPinned);
    }
    function restAtEndIfPinned() {
        if (pinned && !glide.running)
            restAtEnd();
    }
    // Rows above the end grow as their pictures arrive; a pinned view stays at its end.
    onContentHeightChanged: followEnd()
    onOriginYChanged: followEnd()
    onHeightChanged: followEnd()
    onDistanceToEndChanged: {
        const up = distanceToEnd > 200;
        if (up !== isScrolledUp)
            isScrolledUp = up;
    }

    Connections {
        target: view.viewModel
        function onChatChanged() {
            if (view.viewModel.hasChat)
                view.settleAtEnd();
        }
    }

    Connections {
        target: view.viewModel.dateFilter
        function onApplied() {
            // A new range keeps the view anchored at the newest message, unless a result is shown.
            view.followEnd();
        }
    }

    Connections {
        target: view.viewModel.search
        function onCurrentIndexChanged() {
            view.pinned = false;
            view.centreRow(view.viewModel.search.currentRow);
        }
        function onResultsChanged() {
            if (view.viewModel.search.resultCount > 0) {
                view.pinned = false;
                view.centreRow(view.viewModel.search.currentRow);
            }
        }
    }

    Component.onCompleted: if (viewModel.hasChat) settleAtEnd()

    RoundButton {
        id: toEnd
        objectName: "scrollToEndButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 36
        height: 36
        radius: 18
        opacity: view.isScrolledUp ? 1 : 0
        visible: opacity > 0
        icon.name: Icons.name("arrow.down")
        icon.width: 16
        icon.height: 16
        // The style's own icon colour is a light-scheme grey that vanishes on a dark circle.
        icon.color: Theme.text
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Scroll to the last message")
        Accessible.onPressAction: if (enabled) clicked()
        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
        background: Rectangle {
            radius: 18
            color: Theme.background
            border.color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.2)
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 2
                radius: 18
                color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.10)
            }
        }
        onClicked: view.scrollToEnd(true)
    }
}
