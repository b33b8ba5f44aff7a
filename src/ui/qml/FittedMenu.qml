import QtQuick
import QtQuick.Controls

// A menu as wide as its widest item, so long entries (two backups of the same day) read whole;
// never wider than the window it opens in.
Menu {
    id: menu

    // The width the items ask for, with the menu's own padding. Hidden items count too: before the
    // menu shows, none of its items reads as visible.
    function fittedWidth() {
        let widest = implicitWidth
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i)
            if (item)
                widest = Math.max(widest, item.implicitWidth + leftPadding + rightPadding)
        }
        const window = parent ? parent.Window.window : null
        const room = window ? window.width - 16 : widest
        return Math.ceil(Math.min(widest, room))
    }

    onAboutToShow: width = fittedWidth()
}
