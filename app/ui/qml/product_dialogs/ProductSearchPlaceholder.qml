import QtQuick

// The grey hint over the empty search field; clicks pass to the field.
Text {
    objectName: "product_search_placeholder"
    x: Theme.lookup_input_inset
    y: 0
    width: Theme.lookup_content_width - 2 * Theme.lookup_input_inset
    height: Theme.lookup_field_height
    text: "Search products..."
    textFormat: Text.PlainText
    color: Theme.muted_text
    font.pixelSize: Theme.font_body
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
