import QtQuick
import QtQuick.Controls
import Quorlin

// The one look of Quorlin's small dialogs: a rounded white card with a shadow-like rim, a bold
// title and room around the text, centred over the window it belongs to.
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    // A question is answered with its buttons or Escape; a stray press beside it answers nothing.
    closePolicy: Popup.CloseOnEscape
    padding: 20
    topPadding: 8
    bottomPadding: 16

    // A popup keeps the palette it was made with, so the scheme's colours are bound here: an open
    // dialog changes with the desktop's light or dark choice like the window behind it.
    palette.window: Theme.background
    palette.windowText: Theme.text
    palette.base: Theme.dark ? Theme.fieldBackground : Theme.background
    palette.text: Theme.text
    palette.button: Theme.buttonFill
    palette.buttonText: Theme.text
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.onAccent
    palette.placeholderText: Theme.secondary
    palette.mid: Theme.fieldOutline

    header: Text {
        textFormat: Text.PlainText
        text: dialog.title
        visible: text !== ""
        topPadding: 20
        leftPadding: 20
        rightPadding: 20
        font: Theme.font(15, Font.DemiBold)
        wrapMode: Text.Wrap
        color: Theme.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    background: SheetBackground {}
    Overlay.modal: SheetDimming {}
}
