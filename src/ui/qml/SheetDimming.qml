import QtQuick
import Quorlin

// What a modal sheet lays over the window: dark enough that a light sheet stands apart from it.
Rectangle {
    color: Theme.scrim(0.25)
}
