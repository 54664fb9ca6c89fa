import QtQuick

// The picker list's message when no recipient is left to link.
Text {
    objectName: "picker_no_unlinked_state"
    width: Theme.picker_body_width
    height: Theme.picker_row_height
    text: "No unlinked recipients found."
    textFormat: Text.PlainText
    color: Theme.secondary_text
    font.pixelSize: Theme.font_caption
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
