import QtQuick

// The controller's error under the Add Product dialog's name field.
Text {
    objectName: "add_product_error_line"
    textFormat: Text.PlainText
    color: Theme.error_text
    font.pixelSize: Theme.font_small
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
