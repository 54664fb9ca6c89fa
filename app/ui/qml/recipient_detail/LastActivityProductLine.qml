import QtQuick

// One product of the card's last shipment activity.
Text {
    property string product: ""
    property int row_index: 0

    objectName: "detail_activity_product_" + row_index
    text: product
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_small
    color: Theme.detail_value_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
