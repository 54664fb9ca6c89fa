import QtQuick

// The name of the hovered product, laid over the card's summary line: the
// name, then " +" and the number of the card's other products when it has
// more than one.
Rectangle {
    id: caption

    property string name: ""
    property int product_count: 0

    readonly property string caption_text: product_count > 1 ? name + " +" + (product_count - 1) : name

    objectName: "tag_chip_hover_caption"
    height: Theme.card_summary_height
    color: Theme.card_surface

    Text {
        objectName: "tag_chip_hover_caption_text"
        anchors.fill: parent
        text: caption.caption_text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.font_caption
        color: Theme.primary_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
