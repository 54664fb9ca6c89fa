import QtQuick

// A letter group's heading, drawn by the group's first tile in the free row
// above it; never cut.
Text {
    objectName: "recipient_tile_group_heading"
    x: Theme.recipient_heading_x
    y: Theme.recipient_heading_y
    height: Theme.recipient_heading_height
    textFormat: Text.PlainText
    color: Theme.secondary_text
    font.pixelSize: Theme.font_small
    font.weight: Theme.weight_bold
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
