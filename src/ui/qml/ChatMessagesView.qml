pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quorlin

// The scrolling column of message bubbles. Opens at the last message and stays there while the
// rows above settle (pictures arriving), until the user scrolls; centres the current search result;
// offers a button back to the end once scrolled up.
ListView {
    id: view
    objectName: "chatMessagesView"

    required property ChatDetailViewModel viewModel
    // The waits, in milliseconds after the conversation appears, at which the view settles at its end.
    property var settleDelays: [0, 30, 100, 250, 500, 1000]
    property bool userScrolled: false
    property bool isScrolledUp: false
    property string quickLookPath: ""
    // How many messages are chosen for "Copy All Selected"; the model keeps the choice.
    readonly property int selectionCount: viewModel.messages.selectedCount
    readonly property real distanceToEnd: Math.max(0, originY + contentHeight + bottomMargin - (contentY + height))

    signal previewRequested(string file)
    signal saveAttachmentRequested(string file, string fileName)

    model: viewModel.messages
    reuseItems: true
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
        onPressedChanged: if (pressed) view.userScrolled = true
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
        onRevealAttachmentRequested: file => DesktopRequests.reveal(file)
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
        contentY = previousY;
        glide.to = target;
        glide.restart();
    }

    // positionViewAtEnd leaves out the bottom margin, so the last bubble would touch the edge.
    function restAtEnd() {
        positionViewAtEnd();
        const end = originY + contentHeight + bottomMargin - height;
        if (end > contentY)
            contentY = end;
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
        userScrolled = false;
        settleStep = 0;
        settleTimer.interval = settleDelays.length > 0 ? settleDelays[0] : 0;
        settleTimer.restart();
    }

    property int settleStep: 0

    NumberAnimation {
        id: glide
        target: view
        property: "contentY"
        duration: 250
        easing.type: Easing.InOutQuad
    }

    Timer {
        id: settleTimer
        repeat: false
        onTriggered: {
            if (!view.userScrolled)
                view.restAtEnd();
            view.settleStep += 1;
            if (view.settleStep < view.settleDelays.length) {
                interval = Math.max(0, view.settleDelays[view.settleStep] - view.settleDelays[view.settleStep - 1]);
                restart();
            }
        }
    }

    onMovementStarted: userScrolled = true
    onContentHeightChanged: {
        // Rows above the end grow as their pictures arrive; the opened conversation stays at its end.
        if (!userScrolled && count > 0 && !glide.running)
            Qt.callLater(view.restAtEnd);
    }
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
            if (!view.userScrolled)
                Qt.callLater(view.restAtEnd);
        }
    }

    Connections {
        target: view.viewModel.search
        function onCurrentIndexChanged() {
            view.userScrolled = true;
            view.centreRow(view.viewModel.search.currentRow);
        }
        function onResultsChanged() {
            if (view.viewModel.search.resultCount > 0) {
                view.userScrolled = true;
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
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Scroll to the last message")
        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
        background: Rectangle {
            radius: 18
            color: Theme.white
            border.color: Qt.rgba(0, 0, 0, 0.12)
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 2
                radius: 18
                color: Qt.rgba(0, 0, 0, 0.10)
            }
        }
        onClicked: {
            view.userScrolled = false;
            view.scrollToEnd(true);
        }
    }
}
