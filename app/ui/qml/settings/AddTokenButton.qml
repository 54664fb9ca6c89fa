import QtQuick

// Opens the Discord token box.
DialogButton {
    objectName: "add_token_button"
    width: 96
    height: Theme.settings_button_height
    caption: "Add Token"
    caption_size: Theme.font_caption
    caption_color: Theme.light_button_text
}
