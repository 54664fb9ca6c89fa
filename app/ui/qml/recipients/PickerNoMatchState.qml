import QtQuick

// The picker list's message when a search leaves no recipient.
Text {
    objectName: "picker_no_match_state"
    width: Theme.picker_body_width
    height: Theme.picker_no_match_height
    text: "No recipients match your search"
    textFormat: Text.PlainText
    color: Theme.muted_text
    font.pixelSize: Theme.font_caption
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
