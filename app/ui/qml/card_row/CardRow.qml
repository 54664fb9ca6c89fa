import QtQuick

// Placeholder of the card tile until the card list lands: it carries the
// tile interface (card, card_index, purpose_options) and places itself in the
// three-column grid from its index.
Item {
    id: tile

    property var shell
    property var card: ({})
    property int card_index: -1
    property var purpose_options: []

    readonly property var placement: shell.card_tile_placement(card_index, shell.card_list_width)

    objectName: "card_row_" + (card.card_id !== undefined ? card.card_id : "")
    x: placement.x
    y: placement.y
    width: placement.width
    height: placement.height

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius_panel
        color: Theme.raised_surface
        opacity: tile.card.archive_state > 0 ? 0.5 : 1.0

        Text {
            x: 12
            y: 12
            width: parent.width - 24
            text: tile.card.recipient_name !== undefined ? tile.card.recipient_name : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.primary_text
            font.pixelSize: Theme.font_body
        }

        Text {
            x: 12
            y: 34
            width: parent.width - 24
            text: tile.card.shipment_status !== undefined ? tile.card.shipment_status : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.secondary_text
            font.pixelSize: Theme.font_caption
        }
    }
}
