import QtQuick

// The initials of a product inside its chip.
Text {
    property string initials: ""

    objectName: "tag_chip_icon"
    width: Theme.card_chip_size
    height: Theme.card_chip_size
    text: initials
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_body
    font.weight: Theme.weight_bold
    color: Theme.card_link
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: initials
}
