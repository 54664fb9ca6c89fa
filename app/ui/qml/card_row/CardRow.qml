import QtQuick
import Parvelo.Core as Core

// The card tile: the card's record, its index in the grid, its tile placement
// and the purpose options. The grid places it inside its cell; its size
// follows the placement. Everything the tile keeps for its card (drafts, edit
// flags, popups, timer deadlines) is read from and written to the card row
// state store it is given, under the card id, never kept in the tile: the grid
// destroys a tile that scrolls away and makes it again when it comes back.
Item {
    id: tile

    property Core.CardRowStateStore row_states: null
    property var card: ({})
    property int card_index: -1
    property var purpose_options: []

    readonly property string card_id: card.card_id !== undefined ? card.card_id : ""
    // The tile's place in its cell and its size (the window's tile placement).
    property var placement: ({ x: 0, y: 0, width: 0, height: 0 })
    // Every field of this card's row state by name (card_row_state.h).
    property var row_state: ({})

    function reload_row_state() {
        row_state = row_states ? row_states.state(card_id) : ({})
    }
    function write_flag(field, value) {
        return row_states ? row_states.set_flag(card_id, field, value) : false
    }
    function write_text(field, value) {
        return row_states ? row_states.set_text(card_id, field, value) : false
    }
    function write_number(field, value) {
        return row_states ? row_states.set_number(card_id, field, value) : false
    }

    onCard_idChanged: reload_row_state()
    onRow_statesChanged: reload_row_state()
    Component.onCompleted: reload_row_state()

    Connections {
        target: tile.row_states
        function onChanged(changed_card_id, field) {
            if (changed_card_id === tile.card_id)
                tile.reload_row_state()
        }
    }

    objectName: "card_row_" + card_id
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
