import QtQuick

// The name line of a card with a recipient: the recipient's name, elided to
// the name width so it never pushes the tile's buttons aside.
Text {
    property string recipient_name: ""

    objectName: "recipient_name_line"
    height: Theme.card_line_height
    text: recipient_name
    textFormat: Text.PlainText
    elide: Text.ElideRight
    font.pixelSize: Theme.font_body
    color: Theme.primary_text
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: recipient_name
}
