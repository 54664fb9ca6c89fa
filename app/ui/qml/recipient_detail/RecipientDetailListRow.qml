import QtQuick

// One product on hand; a long name wraps and pushes the rows below it down.
Text {
    property string product: ""
    property int row_index: 0

    objectName: "detail_product_" + row_index
    text: product
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font.pixelSize: Theme.font_caption
    color: Theme.detail_value_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
