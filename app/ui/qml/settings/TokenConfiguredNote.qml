import QtQuick

// Shown above the Discord buttons while a bot token is stored.
Text {
    objectName: "token_configured_note"
    text: "Token configured"
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_small
    color: Theme.configured_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
