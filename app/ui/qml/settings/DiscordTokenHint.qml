import QtQuick

// Shown while no Discord bot token is stored.
Text {
    objectName: "discord_token_hint"
    width: Theme.settings_content_width
    text: "Add a Discord bot token to enable real avatar images."
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_small
    color: Theme.secondary_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
