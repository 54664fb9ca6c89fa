import QtQuick

// The date of the card's last shipment activity, as stored.
Text {
    property string date: ""

    objectName: "detail_activity_date"
    text: date
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_caption
    color: Theme.detail_value_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
