import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Quorlin

// The preview of an attachment in a window of its own: a picture at full size, a video or a sound
// played here. Anything else is offered to the desktop's default program when that is safe, and
// otherwise shown in the file manager. Escape closes it.
Window {
    id: preview
    objectName: "previewWindow"

    property string file: ""
    readonly property string kind: file === "" ? "" : Preview.kindName(file)
    readonly property string fileName: Preview.fileName(file)

    width: 820
    height: 620
    minimumWidth: 360
    minimumHeight: 280
    title: fileName === "" ? qsTr("Preview") : fileName
    color: kind === "video" || kind === "picture" ? Theme.mediaBackdrop : Theme.background
    modality: Qt.NonModal
    transientParent: null

    // Shows the file, raising the window when it is already open.
    function showFile(path) {
        file = "";
        file = path;
        show();
        raise();
        requestActivate();
    }

    // The window the preview was opened from gets the keys back when it closes.
    property Window opener: null

    onVisibleChanged: {
        if (visible)
            return;
        file = "";
        if (opener)
            opener.requestActivate();
    }

    // The window's keys land here unless a control inside takes them.
    Item {
        id: keys
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: preview.close()
    }

    Loader {
        id: content
        anchors.fill: parent
        active: preview.visible && preview.kind !== ""
        sourceComponent: {
            switch (preview.kind) {
            case "picture": return pictureView;
            case "video": return playerView;
            case "audio": return playerView;
            default: return otherView;
            }
        }
    }

    Component {
        id: pictureView
        Flickable {
            objectName: "previewPicture"
            contentWidth: Math.max(width, picture.implicitWidth)
            contentHeight: Math.max(height, picture.implicitHeight)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            ScrollBar.horizontal: ScrollBar {}
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Picture %1").arg(preview.fileName)

            Image {
                id: picture
                objectName: "previewImage"
                // Full size when it fits, else fitted into the window.
                readonly property bool fits: implicitWidth <= parent.width && implicitHeight <= parent.height
                anchors.centerIn: parent
                width: fits ? implicitWidth : parent.width
                height: fits ? implicitHeight : parent.height
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: Media.previewUrl(preview.file)
            }
            BusyIndicator {
                anchors.centerIn: parent
                running: picture.status === Image.Loading
                visible: running
                Accessible.name: qsTr("Loading picture")
            }
            Label {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: picture.status === Image.Error
                text: qsTr("This picture can't be shown.")
                color: Theme.onAccent
                font: Theme.font(13)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Component {
        id: playerView
        PreviewPlayer {
            file: preview.file
            showsVideo: preview.kind === "video"
        }
    }

    Component {
        id: otherView
        ColumnLayout {
            objectName: "previewOther"
            spacing: 12
            readonly property bool mayOpen: Preview.mayOpenOutside(preview.file)

            Item { Layout.fillHeight: true }
            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                symbol: "doc"
                size: 48
                color: Theme.secondary
            }
            Text {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: preview.width - 48
                text: preview.fileName
                elide: Text.ElideMiddle
                font: Theme.font(15, Font.DemiBold)
                color: Theme.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: Math.min(420, preview.width - 48)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: parent.mayOpen ? qsTr("Quorlin can't show this file itself. It can open it in your usual program for this kind of file.")
                                     : qsTr("Quorlin doesn't open this kind of file, because it could run code or show content from the web. You can see it in the file manager.")
                color: Theme.secondary
                font: Theme.font(13)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                SecondaryActionButton {
                    objectName: "previewRevealButton"
                    text: qsTr("Show in file manager")
                    onClicked: FileManager.reveal(preview.file)
                }
                PrimaryActionButton {
                    objectName: "previewOpenOutsideButton"
                    visible: parent.parent.mayOpen
                    text: qsTr("Open")
                    onClicked: {
                        if (!Preview.openOutside(preview.file))
                            FileManager.reveal(preview.file);
                        preview.close();
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
}
