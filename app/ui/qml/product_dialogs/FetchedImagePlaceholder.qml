import QtQuick

// Marks that an image was found for the new product; it shows nothing else.
Rectangle {
    objectName: "fetched_image_placeholder"
    width: Theme.lookup_image_marker_size
    height: Theme.lookup_image_marker_size
    radius: Theme.radius_row
    color: Theme.quiet_outline
}
