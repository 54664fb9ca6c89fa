import QtQuick

// The image cell of a tile whose product has no image address: the box with "?".
ProductTileImageBox {
    objectName: "product_tile_image_placeholder"

    Text {
        objectName: "product_tile_placeholder_text"
        anchors.centerIn: parent
        text: "?"
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: Theme.font_caption
        color: Theme.secondary_text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
