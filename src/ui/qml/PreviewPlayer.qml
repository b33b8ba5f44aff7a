import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import Quorlin

// Plays a video or a sound of the preview, with play/pause, a position slider and the times.
// Playback starts at once; Space toggles it.
Item {
    id: player
    objectName: "previewPlayer"

    property string file: ""
    property bool showsVideo: true
    readonly property bool playing: media.playbackState === MediaPlayer.PlayingState

    function toggle() {
        playing ? media.pause() : media.play();
    }

    MediaPlayer {
        id: media
        source: player.file === "" ? "" : Media.fileUrl(player.file)
        videoOutput: player.showsVideo ? video : null
        audioOutput: AudioOutput {}
        Component.onCompleted: play()
    }

    Shortcut {
        sequence: "Space"
        onActivated: player.toggle()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        VideoOutput {
            id: video
            objectName: "previewVideo"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: player.showsVideo
            fillMode: VideoOutput.PreserveAspectFit
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !player.showsVideo
            SymbolIcon {
                anchors.centerIn: parent
                symbol: "waveform"
                size: 64
                color: Theme.secondary
            }
        }
        Label {
            objectName: "previewPlaybackError"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.margins: 8
            visible: media.error !== MediaPlayer.NoError
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("This file can't be played: %1").arg(media.errorString)
            color: Theme.red
            font: Theme.font(12)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 44
            color: Theme.fieldBackground

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 12
                spacing: 8

                ToolButton {
                    objectName: "previewPlayButton"
                    icon.name: Icons.name(player.playing ? "pause.fill" : "play.fill")
                    icon.width: 16
                    icon.height: 16
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: player.playing ? qsTr("Pause") : qsTr("Play")
                    Accessible.onPressAction: if (enabled) clicked()
                    onClicked: player.toggle()
                }
                Label {
                    textFormat: Text.PlainText
                    text: Preview.playbackTime(media.position)
                    font: Theme.font(11)
                    color: Theme.secondary
                    Accessible.ignored: true
                }
                Slider {
                    objectName: "previewPosition"
                    Layout.fillWidth: true
                    from: 0
                    to: Math.max(1, media.duration)
                    value: media.position
                    enabled: media.seekable
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.Slider
                    Accessible.name: qsTr("Playback position")
                    onMoved: media.position = value
                }
                Label {
                    textFormat: Text.PlainText
                    text: Preview.playbackTime(media.duration)
                    font: Theme.font(11)
                    color: Theme.secondary
                    Accessible.ignored: true
                }
            }
        }
    }
}
