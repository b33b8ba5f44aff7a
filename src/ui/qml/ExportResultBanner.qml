import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// What an export that finished after its sheet closed has to say: where the result is, or what
// went wrong.
Rectangle {
    id: banner
    objectName: "exportResultBanner"

    required property ExportController controller

    signal feedbackRequested(string message)

    visible: controller.hasBanner
    implicitHeight: visible ? row.implicitHeight + 12 : 0
    color: controller.bannerIsError ? Qt.rgba(1, 0.23, 0.19, 0.08) : Qt.rgba(0.2, 0.78, 0.35, 0.10)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: controller.bannerText

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 8

        SymbolIcon {
            symbol: banner.controller.bannerIsError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
            size: 16
            color: banner.controller.bannerIsError ? Theme.red : Theme.success
        }
        Label {
            objectName: "exportBannerText"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: banner.controller.bannerText
            font: Theme.font(12)
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "bannerRevealButton"
            visible: !banner.controller.bannerIsError
            text: qsTr("Show in file manager")
            font: Theme.font(12)
            Accessible.name: text
            onClicked: banner.controller.revealBannerResult()
        }
        Button {
            objectName: "bannerFeedbackButton"
            visible: banner.controller.bannerIsError
            text: qsTr("Send feedback")
            font: Theme.font(12)
            Accessible.name: text
            onClicked: banner.feedbackRequested(banner.controller.feedbackMessage)
        }
        ToolButton {
            objectName: "bannerDismissButton"
            icon.name: Icons.name("xmark")
            icon.width: 12
            icon.height: 12
            Accessible.name: qsTr("Dismiss")
            onClicked: banner.controller.dismissBanner()
        }
    }
}
