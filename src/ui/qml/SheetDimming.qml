import QtQuick

// What a modal sheet lays over the window: dark enough that a light sheet stands apart from it.
Rectangle {
    color: Qt.rgba(0, 0, 0, 0.25)
}
