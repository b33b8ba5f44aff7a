import QtQuick
import QtQuick.Controls

// Holds one screen of the new-backup sheet at the top of the sheet, at its natural height, instead
// of stretching it over the whole sheet; a screen taller than the sheet (the log open on a small
// window) scrolls.
Flickable {
    id: page
    default property alias content: body.data

    contentWidth: width
    contentHeight: body.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: contentHeight > height
    ScrollBar.vertical: ScrollBar {
        policy: page.contentHeight > page.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        Accessible.role: Accessible.ScrollBar
        Accessible.name: qsTr("Scroll")
    }

    Column {
        id: body
        width: page.width
    }
}
