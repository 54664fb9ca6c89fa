import QtQuick

// Under "Shopify:" when the product has no Shopify address.
Text {
    objectName: "not_linked_label"
    text: "Not linked"
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    font.pixelSize: Theme.font_caption
    color: Theme.muted_text
}
