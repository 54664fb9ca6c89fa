import QtQuick

// The recipient grid's message when no tile is left.
Text {
    objectName: "recipient_grid_no_match"
    height: Theme.recipient_no_match_height
    text: "No recipients match"
    textFormat: Text.PlainText
    color: Theme.muted_text
    font.pixelSize: Theme.font_body
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
