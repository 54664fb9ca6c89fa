import QtQuick

// The image cell of a tile whose product has an image address: a plain box.
Rectangle {
    objectName: "product_tile_image_box"
    implicitWidth: Theme.product_image_cell
    implicitHeight: Theme.product_image_cell
    width: Theme.product_image_cell
    height: Theme.product_image_cell
    radius: Theme.product_image_radius
    color: Theme.quiet_outline
}
