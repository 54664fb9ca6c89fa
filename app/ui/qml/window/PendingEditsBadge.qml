import QtQuick

// "1 edit pending" / "<n> edits pending" to the right of the search box; the
// window gives it the text.
Text {
    objectName: "pending_edits_badge"
    x: 886
    y: 30
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_small
    color: Theme.badge_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
