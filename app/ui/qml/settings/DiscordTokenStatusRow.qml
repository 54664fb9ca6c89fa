import QtQuick

// "Change Token" and the two-step "Clear" of a stored Discord bot token.
Row {
    id: row

    property bool confirm_clear: false

    signal change_token()
    signal clear_clicked()

    objectName: "discord_token_status_row"
    width: Theme.settings_content_width
    height: Theme.settings_button_height
    spacing: 8

    DialogButton {
        objectName: "discord_change_token_button"
        width: 110
        height: Theme.settings_button_height
        caption: "Change Token"
        caption_size: Theme.font_caption
        onClicked: row.change_token()
    }

    DialogButton {
        objectName: "discord_clear_button"
        width: 90
        height: Theme.settings_button_height
        caption: row.confirm_clear ? "Confirm Clear" : "Clear"
        caption_size: Theme.font_caption
        caption_color: row.confirm_clear ? Theme.error_text : Theme.secondary_text
        rest_fill: row.confirm_clear ? Theme.armed_fill : Theme.transparent
        hover_fill: Theme.armed_fill
        rest_border: row.confirm_clear ? Theme.error_text : Theme.quiet_outline
        hover_border: Theme.error_text
        onClicked: row.clear_clicked()
    }
}
