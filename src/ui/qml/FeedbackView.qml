import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// The feedback sheet: e-mail, message, an optional backup log, and the send; then the thanks.
// Every opening starts a new form, prefilled with `initialMessage` when one is given.
Popup {
    id: sheet
    objectName: "feedbackView"
    property string initialMessage
    property QtObject form: null

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: 520
    padding: 0

    // Opens the sheet on a new form.
    function openWith(message) {
        initialMessage = message || ""
        form = FeedbackForms.open(initialMessage)
        open()
    }
    onOpened: {
        if (!form)
            form = FeedbackForms.open(initialMessage)
        form.loadBackups()
        emailField.forceActiveFocus()
    }
    onClosed: form = null

    background: SheetBackground {
        color: Theme.background
    }
    Overlay.modal: SheetDimming {}

    contentItem: Item {
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Send feedback")
        implicitWidth: 520
        implicitHeight: (sheet.form && sheet.form.didSucceed ? thanks.implicitHeight : formColumn.implicitHeight) + 48

        ColumnLayout {
            id: formColumn
            objectName: "feedbackForm"
            visible: !!sheet.form && !sheet.form.didSucceed
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24
            spacing: 10

            Text {
                textFormat: Text.PlainText
                text: qsTr("Send feedback")
                font: Theme.font(22, Font.DemiBold)
                color: Theme.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Label {
                textFormat: Text.PlainText
                text: qsTr("Your email")
                font: Theme.font(12)
                color: Theme.text
                Accessible.ignored: true
            }
            TextField {
                id: emailField
                objectName: "feedbackEmail"
                Layout.fillWidth: true
                placeholderText: "you@example.com"
                text: sheet.form ? sheet.form.email : ""
                onTextEdited: sheet.form.email = text
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Your email")
            }

            Label {
                textFormat: Text.PlainText
                text: qsTr("Message")
                font: Theme.font(12)
                color: Theme.text
                Accessible.ignored: true
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 140
                radius: 8
                color: Theme.fieldBackground
                border.width: 1
                border.color: Theme.lightFill

                ScrollView {
                    anchors.fill: parent
                    TextArea {
                        id: messageArea
                        objectName: "feedbackMessage"
                        padding: 6
                        background: null
                        wrapMode: TextEdit.Wrap
                        font: Theme.font(12)
                        text: sheet.form ? sheet.form.message : ""
                        onTextChanged: if (sheet.form && sheet.form.message !== text) sheet.form.message = text
                        Accessible.role: Accessible.EditableText
                        Accessible.name: qsTr("Message")
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: messageArea.text === ""
                    anchors.fill: parent
                    anchors.margins: 10
                    text: qsTr("What's on your mind? Bug, feature idea, or just a hi — all welcome.")
                    font: Theme.font(12)
                    color: Theme.secondary
                    wrapMode: Text.WordWrap
                    Accessible.ignored: true
                }
            }

            // Attaching a backup's log: a menu of backups, or the chosen one with a remove button.
            AbstractButton {
                id: attachButton
                objectName: "attachLogButton"
                visible: sheet.form && sheet.form.selectedBackupIndex < 0
                Layout.fillWidth: true
                implicitHeight: attachRow.implicitHeight + 8
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: qsTr("Attach a backup log")
                Accessible.description: qsTr("Helps us reproduce your issue faster")
                onClicked: backupMenu.popup(attachButton, 0, attachButton.height)

                contentItem: RowLayout {
                    id: attachRow
                    spacing: 8
                    SymbolIcon { symbol: "paperclip"; size: 16; color: Theme.accent }
                    ColumnLayout {
                        spacing: 0
                        Text {
                            textFormat: Text.PlainText
                            text: qsTr("Attach a backup log")
                            font: Theme.font(12, Font.Medium)
                            color: Theme.text
                            Accessible.ignored: true
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: qsTr("Helps us reproduce your issue faster")
                            font: Theme.font(11)
                            color: Theme.secondary
                            Accessible.ignored: true
                        }
                    }
                    SymbolIcon { symbol: "chevron.down"; size: 11; color: Theme.accent }
                    Item { Layout.fillWidth: true }
                }

                FittedMenu {
                    id: backupMenu
                    objectName: "backupMenu"
                    Repeater {
                        model: sheet.form ? sheet.form.availableBackupLabels : []
                        PlainMenuItem {
                            required property string modelData
                            required property int index
                            objectName: "backupMenuItem"
                            text: modelData
                            Accessible.role: Accessible.MenuItem
                            Accessible.name: modelData
                            onTriggered: sheet.form.selectedBackupIndex = index
                        }
                    }
                    MenuItem {
                        objectName: "noBackupsItem"
                        visible: !sheet.form || sheet.form.availableBackupLabels.length === 0
                        height: visible ? implicitHeight : 0
                        enabled: false
                        text: qsTr("No backups found")
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: text
                        Accessible.onPressAction: if (enabled) clicked()
                    }
                }
            }
            RowLayout {
                objectName: "attachedLog"
                visible: sheet.form && sheet.form.selectedBackupIndex >= 0
                Layout.fillWidth: true
                spacing: 8
                SymbolIcon { symbol: "paperclip"; size: 16; color: Theme.secondary }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        objectName: "attachedBackupLabel"
                        textFormat: Text.PlainText
                        text: sheet.form && sheet.form.selectedBackupIndex >= 0
                              ? sheet.form.availableBackupLabels[sheet.form.selectedBackupIndex] : ""
                        font: Theme.font(12, Font.Medium)
                        color: Theme.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("backup.log will be attached")
                        font: Theme.font(11)
                        color: Theme.secondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                AbstractButton {
                    objectName: "removeAttachmentButton"
                    implicitWidth: 16
                    implicitHeight: 16
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Remove attachment")
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Remove attachment")
                    onClicked: sheet.form.selectedBackupIndex = -1
                    contentItem: SymbolIcon { symbol: "xmark.circle.fill"; size: 16; color: Theme.secondary }
                }
            }

            Rectangle {
                objectName: "feedbackError"
                visible: sheet.form && sheet.form.errorMessage !== ""
                Layout.fillWidth: true
                implicitHeight: errorRow.implicitHeight + 24
                radius: 8
                color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.08)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: sheet.form ? sheet.form.errorMessage : ""
                RowLayout {
                    id: errorRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    SymbolIcon { Layout.alignment: Qt.AlignTop; symbol: "exclamationmark.triangle.fill"; size: 14; color: Theme.red }
                    Text {
                        objectName: "feedbackErrorText"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: sheet.form ? sheet.form.errorMessage : ""
                        font: Theme.font(12)
                        color: Theme.text
                        wrapMode: Text.WordWrap
                        Accessible.ignored: true
                    }
                }
            }

            PrimaryActionButton {
                id: sendButton
                objectName: "feedbackSendButton"
                Layout.fillWidth: true
                Layout.topMargin: 6
                enabled: !!sheet.form && sheet.form.canSend
                text: sheet.form && sheet.form.isSending ? qsTr("Sending…") : qsTr("Send")
                onClicked: sheet.form.send()
                Spinner {
                    objectName: "sendingSpinner"
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.contentItem.left
                    anchors.rightMargin: 6
                    size: 14
                    color: Theme.onAccent
                    visible: !!sheet.form && sheet.form.isSending
                    running: visible
                    Accessible.name: qsTr("Sending")
                }
            }
        }

        ColumnLayout {
            id: thanks
            objectName: "feedbackThanks"
            visible: !!sheet.form && sheet.form.didSucceed
            anchors.centerIn: parent
            spacing: 12
            SymbolIcon { Layout.alignment: Qt.AlignHCenter; symbol: "checkmark.circle.fill"; size: 48; color: Theme.success }
            Text {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Thanks — we got it.")
                font: Theme.font(17, Font.DemiBold)
                color: Theme.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "thanksDetail"
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("We'll get back to you at ") + (sheet.form ? sheet.form.email : "")
                font: Theme.font(12)
                color: Theme.secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            PrimaryActionButton {
                objectName: "feedbackDoneButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Done")
                onClicked: sheet.close()
            }
        }
    }

    SheetCloseButton {
        objectName: "feedbackCloseButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        diameter: 26
        symbolSize: 12
        fillOpacity: 0.07
        onClicked: sheet.close()
    }
}
