import QtQuick

// The accent strip on the left edge of the active tab.
Rectangle {
    objectName: "tab_active_marker"
    x: 0
    y: 0
    width: 3
    height: Theme.tab_height
    color: Theme.accent
}
