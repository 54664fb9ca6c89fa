import QtQuick

// "Save Token" and "Discard Changes" under the Discord token box.
Row {
    id: row

    signal save_token()
    signal discard_changes()

    objectName: "token_edit_actions"
    width: Theme.settings_content_width
    height: Theme.settings_button_height
    spacing: 8

    DialogButton {
        objectName: "save_token_button"
        width: 100
        height: Theme.settings_button_height
        caption: "Save Token"
        caption_size: Theme.font_caption
        caption_color: Theme.title_text
        rest_fill: Theme.accent
        hover_fill: Theme.accent_hover
        border_width: 0
        onClicked: row.save_token()
    }

    DialogButton {
        objectName: "discard_changes_button"
        width: 130
        height: Theme.settings_button_height
        caption: "Discard Changes"
        caption_size: Theme.font_caption
        caption_color: Theme.light_button_text
        rest_fill: Theme.discard_rest
        hover_fill: Theme.plain_button_hover
        onClicked: row.discard_changes()
    }
}
