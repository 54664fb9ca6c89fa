import QtQuick

// The muted line under the name: the card's secondary line. Clipped, never
// elided or wrapped.
Text {
    property string secondary_line: ""

    objectName: "secondary_line_label"
    height: Math.ceil(implicitHeight)
    text: secondary_line
    textFormat: Text.PlainText
    clip: true
    font.pixelSize: Theme.font_small
    color: Theme.muted_text
    Accessible.role: Accessible.StaticText
    Accessible.name: secondary_line
}
