import QtQuick

// The masked box for the Discord bot token; always editable.
SettingsTextBox {
    objectName: "discord_token_input"
    field_name: "discord_token_field"
    password: true
    placeholder: "Paste bot token..."
}
