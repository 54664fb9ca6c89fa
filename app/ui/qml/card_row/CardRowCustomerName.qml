import QtQuick

// The name line of a card without a recipient: the customer name stored with
// the card, in amber italics.
Text {
    property string customer_name: ""

    objectName: "customer_name_line"
    height: Theme.card_line_height
    text: customer_name
    textFormat: Text.PlainText
    elide: Text.ElideRight
    font.pixelSize: Theme.font_body
    font.italic: true
    color: Theme.card_warning
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: customer_name
}
