import QtQuick

// "Saved" in the panel's button row, shown while the card's last write-back
// succeeded and its saved timer runs.
Text {
    objectName: "detail_saved"
    height: Theme.detail_button_row_height
    text: "Saved"
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_small
    color: Theme.detail_confirm_text
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
