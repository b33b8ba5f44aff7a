import QtQuick
import QtQuick.Controls
import Quorlin

// The display settings: three stored switches that redraw every bubble and apply to the next export.
ToolButton {
    id: button
    objectName: "chatDetailSettingsMenu"

    required property ConversationDisplay settings

    icon.name: Icons.name("gearshape")
    icon.color: Theme.secondary
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: qsTr("Display Settings")
    Accessible.onPressAction: menu.open()
    ToolTip.visible: hovered
    ToolTip.text: qsTr("Display Settings")
    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "displaySettingsMenu"
        y: button.height

        MenuSeparator {
            contentItem: Label {
                text: qsTr("Display Settings")
                font: Theme.font(11, Font.DemiBold)
                color: Theme.secondary
                leftPadding: 8
            }
        }
        MenuItem {
            objectName: "inkSavingToggle"
            text: qsTr("Ink Saving")
            checkable: true
            checked: button.settings.inkSavingEnabled
            Accessible.role: Accessible.CheckBox
            Accessible.name: text
            Accessible.onPressAction: if (enabled) { toggle(); toggled() }
            Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
            onToggled: button.settings.inkSavingEnabled = checked
        }
        MenuItem {
            objectName: "hideDatesToggle"
            text: qsTr("Hide Dates")
            checkable: true
            checked: button.settings.hideDatesEnabled
            Accessible.role: Accessible.CheckBox
            Accessible.name: text
            Accessible.onPressAction: if (enabled) { toggle(); toggled() }
            Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
            onToggled: button.settings.hideDatesEnabled = checked
        }
        MenuItem {
            objectName: "showContactToggle"
            text: qsTr("Show Contact")
            checkable: true
            checked: button.settings.showContactInIndividualEnabled
            Accessible.role: Accessible.CheckBox
            Accessible.name: text
            Accessible.onPressAction: if (enabled) { toggle(); toggled() }
            Accessible.onToggleAction: if (enabled) { toggle(); toggled() }
            onToggled: button.settings.showContactInIndividualEnabled = checked
        }
    }
}
