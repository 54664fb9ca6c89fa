import QtQuick

// The card's initial in the avatar circle when it has no picture: amber for a
// card without a recipient, light blue otherwise. Centred in the circle at its
// natural size, so a wide glyph is cut by the circle's clip.
Text {
    id: initial

    property string initials: ""
    property bool is_unassigned: false

    objectName: "avatar_initial"
    width: Math.ceil(implicitWidth)
    height: Math.ceil(implicitHeight)
    x: (Theme.card_avatar_size - width) / 2
    y: (Theme.card_avatar_size - height) / 2
    text: initials
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_small
    font.weight: Theme.weight_bold
    color: is_unassigned ? Theme.card_warning : Theme.card_link
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: initials
}
