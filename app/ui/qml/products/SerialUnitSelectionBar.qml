import QtQuick

// The accent bar at the left edge of the selected unit row.
Rectangle {
    objectName: "serial_unit_selection_bar"
    width: Theme.unit_selection_bar_width
    height: Theme.unit_row_height
    radius: Theme.unit_selection_bar_radius
    color: Theme.accent
}
