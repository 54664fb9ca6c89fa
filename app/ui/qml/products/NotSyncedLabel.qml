import QtQuick

// Under "GitHub issue:" when the product has no issue.
Text {
    objectName: "not_synced_label"
    text: "Not synced"
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    font.pixelSize: Theme.font_caption
    color: Theme.muted_text
}
