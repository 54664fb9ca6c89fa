import QtQuick

// The "?" in the picture frame of a product without an image address.
Item {
    objectName: "product_image_placeholder"

    Text {
        objectName: "product_image_placeholder_text"
        anchors.centerIn: parent
        text: "?"
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: Theme.font_title
        color: Theme.secondary_text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
