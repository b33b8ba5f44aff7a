import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// How the last export or saved copy ended: where the result is, or what went wrong.
Rectangle {
    id: banner
    objectName: "exportResultBanner"

    required property ResultBanner result

    signal feedbackRequested(string message)
    signal revealRequested()

    visible: result.isShown
    implicitHeight: visible ? row.implicitHeight + 12 : 0
    color: result.isError ? Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.08) : Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.10)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: result.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 8

        SymbolIcon {
            symbol: banner.result.isError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
            size: 16
            color: banner.result.isError ? Theme.red : Theme.success
        }
        Label {
            objectName: "exportBannerText"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: banner.result.text
            font: Theme.font(12)
            wrapMode: Text.Wrap
        }
        SecondaryActionButton {
            objectName: "bannerRevealButton"
            implicitHeight: 28
            leftPadding: 12
            rightPadding: 12
            visible: !banner.result.isError
            text: qsTr("Show in file manager")
            font: Theme.font(12, Font.Medium)
            onClicked: banner.revealRequested()
        }
        SecondaryActionButton {
            objectName: "bannerFeedbackButton"
            implicitHeight: 28
            leftPadding: 12
            rightPadding: 12
            visible: banner.result.isError
            text: qsTr("Send feedback")
            font: Theme.font(12, Font.Medium)
            onClicked: banner.feedbackRequested(banner.result.text)
        }
        SheetCloseButton {
            objectName: "bannerDismissButton"
            ToolTip.text: qsTr("Dismiss")
            Accessible.name: qsTr("Dismiss")
            onClicked: banner.result.dismiss()
        }
    }
}
