import QtQuick

// "None on record" under "Products on Hand" while the recipient has none.
Text {
    objectName: "detail_none_products"
    text: "None on record"
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_caption
    color: Theme.detail_value_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
