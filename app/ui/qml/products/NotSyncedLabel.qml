import QtQuick

// Under "GitHub issue:" when the product has no issue.
Text {
    objectName: "not_synced_label"
    text: "Not synced"
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_caption
    color: Theme.muted_text
}
