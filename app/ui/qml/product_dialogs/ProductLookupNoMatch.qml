import QtQuick

// Shown above "Create New" while the lookup has no rows.
Text {
    objectName: "product_lookup_no_match"
    x: 0
    y: 0
    width: Theme.lookup_content_width
    height: Theme.lookup_row_height
    text: "No products matched your search"
    textFormat: Text.PlainText
    color: Theme.muted_text
    font.pixelSize: Theme.font_caption
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
