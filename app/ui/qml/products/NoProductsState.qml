import QtQuick

// The products grid's empty state: two centred lines as one pair, centred in
// the 56 px below 24 px left free at the top.
Item {
    objectName: "no_products_state"
    height: 80

    Column {
        objectName: "no_products_lines"
        width: parent.width
        y: 24 + (56 - height) / 2
        spacing: 0

        Text {
            objectName: "no_products_title"
            width: parent.width
            text: "No products yet"
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.font_body
            color: Theme.product_heading
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            objectName: "no_products_hint"
            width: parent.width
            text: "Add your first product to start tracking inventory."
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.font_small
            color: Theme.muted_text
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
