import QtQuick

// The dash between the last activity and its date.
Text {
    objectName: "detail_activity_dash"
    text: "\u2014"
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_caption
    color: Theme.detail_value_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
