import QtQuick

// The amber data-quality line near the bottom of the card (the card's badge).
Text {
    property string badge: ""

    objectName: "badge_line_label"
    height: Math.ceil(implicitHeight)
    text: badge
    textFormat: Text.PlainText
    clip: true
    font.pixelSize: Theme.font_small
    color: Theme.card_warning
    Accessible.role: Accessible.StaticText
    Accessible.name: badge
}
