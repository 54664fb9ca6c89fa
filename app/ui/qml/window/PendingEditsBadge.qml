import QtQuick

// "1 edit pending" / "<n> edits pending" to the right of the search box.
Text {
    property var shell
    property int count: 0

    objectName: "pending_edits_badge"
    x: 886
    y: 30
    text: shell.pending_edits_text(count)
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_small
    color: Theme.badge_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
