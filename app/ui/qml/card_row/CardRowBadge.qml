import QtQuick

// The recipient's purpose, shown like a tooltip while the pointer rests on
// the avatar. It hugs its text with 6 px each side and is never cut.
Rectangle {
    id: badge

    property string purpose: ""

    objectName: "purpose_badge"
    width: Math.ceil(purpose_text.implicitWidth) + 2 * Theme.card_badge_pad
    height: Theme.card_badge_height
    radius: Theme.radius_tooltip
    color: Theme.card_raised
    border.width: 1
    border.color: Theme.card_border

    Text {
        id: purpose_text
        objectName: "purpose_text"
        width: Math.ceil(implicitWidth)
        height: Math.ceil(implicitHeight)
        x: (badge.width - width) / 2
        y: (badge.height - height) / 2
        text: badge.purpose
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_small
        color: Theme.primary_text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: badge.purpose
    }
}
