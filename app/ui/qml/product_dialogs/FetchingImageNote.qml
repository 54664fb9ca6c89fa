import QtQuick

// Shown while the controller looks the new product's image up.
Text {
    objectName: "fetching_image_note"
    text: "Fetching image..."
    textFormat: Text.PlainText
    color: Theme.secondary_text
    font.pixelSize: Theme.font_small
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
