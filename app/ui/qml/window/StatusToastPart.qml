import QtQuick

// The plain toast message, centred in the pill. A message longer than the
// pill is cut short with an ellipsis inside it; the whole message stays its
// accessible name and description.
Text {
    objectName: "status_toast_text"
    height: Theme.toast_height
    leftPadding: Theme.undo_row_padding_x
    rightPadding: Theme.undo_row_padding_x
    elide: Text.ElideRight
    maximumLineCount: 1
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_caption
    color: Theme.toast_text
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.description: text
}
