import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// Asks for an encrypted backup's password while the application state wants it. A failure shows
// under the field and the typed password stays.
Popup {
    id: sheet
    objectName: "backupPasswordPrompt"
    readonly property var pending: AppState.unlockPrompt.pendingBackup

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: 360
    padding: 24
    visible: AppState.unlockPrompt.visible

    onOpened: passwordField.forceActiveFocus()
    // Escape, like Cancel, ends the prompt.
    onClosed: {
        passwordField.text = ""
        if (AppState.unlockPrompt.visible)
            AppState.cancelPasswordPrompt()
    }

    function unlock() {
        if (passwordField.text !== "" && !AppState.unlockPrompt.isUnlocking)
            AppState.unlockPendingBackup(passwordField.text)
    }

    background: Rectangle {
        color: Theme.background
        radius: 10
    }

    contentItem: ColumnLayout {
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Backup is encrypted")
        spacing: 16

        RowLayout {
            spacing: 8
            SymbolIcon { symbol: "lock.fill"; size: 16; color: Theme.lock }
            Text {
                textFormat: Text.PlainText
                text: qsTr("Backup is encrypted")
                font: Theme.font(16, Font.DemiBold)
                color: Theme.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Text {
            objectName: "passwordBackupLabel"
            textFormat: Text.PlainText
            visible: !!sheet.pending
            text: sheet.pending ? sheet.pending.label : ""
            font: Theme.font(13)
            color: Theme.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TextField {
            id: passwordField
            objectName: "passwordField"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: qsTr("Backup password")
            Accessible.role: Accessible.EditableText
            Accessible.name: qsTr("Backup password")
            Accessible.passwordEdit: true
        }
        // The key derivation takes a couple of seconds on a real backup.
        Text {
            objectName: "passwordChecking"
            textFormat: Text.PlainText
            visible: AppState.unlockPrompt.isUnlocking
            Layout.fillWidth: true
            text: qsTr("Checking password…")
            font: Theme.font(12)
            color: Theme.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "passwordError"
            textFormat: Text.PlainText
            visible: AppState.unlockPrompt.error !== "" && !AppState.unlockPrompt.isUnlocking
            Layout.fillWidth: true
            text: AppState.unlockPrompt.error
            font: Theme.font(12)
            color: Theme.red
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            SecondaryActionButton {
                objectName: "passwordCancelButton"
                text: qsTr("Cancel")
                onClicked: AppState.cancelPasswordPrompt()
            }
            PrimaryActionButton {
                objectName: "unlockButton"
                text: AppState.unlockPrompt.isUnlocking ? "" : qsTr("Unlock")
                Accessible.name: qsTr("Unlock")
                enabled: passwordField.text !== "" && !AppState.unlockPrompt.isUnlocking
                onClicked: sheet.unlock()
                BusyIndicator {
                    anchors.centerIn: parent
                    implicitWidth: 18
                    implicitHeight: 18
                    visible: AppState.unlockPrompt.isUnlocking
                    running: visible
                    Accessible.ignored: true
                }
            }
        }
    }

    // Return is the default action: Unlock.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened
        onActivated: sheet.unlock()
    }
}
