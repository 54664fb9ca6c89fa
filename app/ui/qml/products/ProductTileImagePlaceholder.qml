import QtQuick

// The image cell of a tile whose product has no image address: the box with "?".
Rectangle {
    objectName: "product_tile_image_placeholder"
    implicitWidth: Theme.product_image_cell
    implicitHeight: Theme.product_image_cell
    width: Theme.product_image_cell
    height: Theme.product_image_cell
    radius: Theme.product_image_radius
    color: Theme.quiet_outline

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
