import QtQuick

// "None on record" under "Last Activity" while the card has no last activity.
Text {
    objectName: "detail_none_activity"
    text: "None on record"
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_caption
    color: Theme.detail_value_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
