import QtQuick

// The plain toast message, centred in the pill.
Text {
    objectName: "status_toast_text"
    height: Theme.toast_height
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_caption
    color: Theme.toast_text
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
