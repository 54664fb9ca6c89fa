import QtQuick

// A recipient tile's second line.
Text {
    objectName: "recipient_tile_subtitle"
    x: Theme.recipient_text_x
    y: Theme.recipient_subtitle_y
    textFormat: Text.PlainText
    color: Theme.muted_text
    font.pixelSize: Theme.font_small
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    elide: Text.ElideRight
    maximumLineCount: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
