import QtQuick
import Parvelo.Core as Core

// The card grid inside the view area: a clipped, vertically scrolling grid
// of card tiles, three to a row. The view makes tiles only for the rows on
// the screen; what a tile keeps for its card lives in the window's
// card row state store, so a tile made again shows the same state.
Item {
    id: wrapper

    required property Core.MainWindow shell

    // A press on the grid where no tile takes it.
    signal empty_area_clicked()

    // Both scroll the grid as its rows stand now, also right after a change
    // of the list that the grid would otherwise lay out at its next frame.
    // The content starts at the grid's origin, which rows inserted or
    // removed above the screen move away from 0.
    function scroll_to_top() {
        grid.forceLayout()
        grid.contentY = grid.originY
    }

    function scroll_to_end() {
        grid.forceLayout()
        grid.contentY = grid.originY + Core.Geometry.card_list_end_content_y(grid.contentHeight, shell.group_cards_view)
    }

    // The grid's cells follow the tile placement: the step from one tile to
    // the next is the cell, the first tile's offset is the gap before it.
    readonly property var first_tile: Core.Geometry.card_tile_placement(0, shell.card_list_width)
    readonly property var next_column_tile: Core.Geometry.card_tile_placement(1, shell.card_list_width)
    readonly property var next_row_tile: Core.Geometry.card_tile_placement(3, shell.card_list_width)

    objectName: "card_grid"
    x: 0
    y: 0
    width: shell.card_list_width
    height: Core.Geometry.card_view_height(shell.group_cards_view)
    clip: true
    visible: !shell.grid_view

    GridView {
        id: grid
        objectName: "card_grid_flickable"
        x: 0
        y: 0
        width: wrapper.shell.card_list_width
        height: wrapper.height
        cellWidth: wrapper.next_column_tile.x - wrapper.first_tile.x
        cellHeight: wrapper.next_row_tile.y - wrapper.first_tile.y
        flow: GridView.FlowLeftToRight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: true
        // Tiles only for the rows on screen: a row scrolling into view takes
        // its three tiles then, while start-up and each filter pass, which
        // fill every tile on screen at once, make none ahead.
        cacheBuffer: 0
        // The grid keeps no cells of its own for later rows: a cell it kept
        // comes back holding the role values of the model it had (the model
        // leaves the grid while a recipients' or products' grid stands in),
        // and one kept while its rows were removed stays among the tiles,
        // undrawn but found, showing a card that is not its row's. The
        // tiles, the costly part, outlive their cells instead: they wait
        // among the spare tiles below for the next cells, and a cell reads
        // its row from the model before its tile is drawn (`show_row`).
        reuseItems: false
        // No current card: the view makes the first card its current item
        // when rows are inserted into an empty list or the model comes back,
        // and keeps that cell alive however far the list scrolls, undrawn
        // but found among the tiles. The view moves the index itself, past
        // any binding, so it is put back each time.
        currentIndex: -1
        onCurrentIndexChanged: {
            if (currentIndex !== -1)
                currentIndex = -1
        }
        // The keys are the window's: a key the note editor lets through
        // moves no current card.
        keyNavigationEnabled: false
        // The content keeps the gap below the last row as well, and, while
        // the archived-results band lies over the list's lower edge, room for
        // it: scrolled to the end, the last tiles stand clear above its text.
        footer: Item {
            width: grid.width
            height: Math.max(0, Core.Geometry.card_grid_content_height(grid.count)
                             - Math.ceil(grid.count / 3) * grid.cellHeight)
                    + (wrapper.shell.archived_hidden_count >= 1 && !wrapper.shell.show_archived
                       ? Theme.footer_height : 0)
        }
        // While a recipients' or products' grid stands in for the list, the
        // list keeps no tiles: a tab's pass hands the model every card in the
        // grid's order, and tiles nobody sees would be made for it.
        model: wrapper.shell.grid_view ? null : wrapper.shell.cards

        // Inside the content, below the tiles (the grid gives them z 1): a
        // press that no tile takes reaches it, and a drag still scrolls the
        // grid. A press on the grid itself would never reach an area beneath.
        MouseArea {
            objectName: "card_grid_empty_area"
            parent: grid.contentItem
            x: 0
            y: 0
            z: 0
            width: grid.width
            height: Math.max(grid.contentHeight, grid.height)
            onClicked: wrapper.empty_area_clicked()
        }

        // A thin cell: its tile is one of the spare tiles, or a new one when
        // none is spare, and goes back among them when the cell goes.
        delegate: Item {
            id: cell

            required property int index
            required property var record
            property CardRow tile: null

            width: grid.cellWidth
            height: grid.cellHeight

            // The tile shows the card of the cell's row as the model holds it
            // now, and goes by that card's name; a cell with no row keeps its
            // tile aside. Every change of the cell's row or record comes here.
            function show_row() {
                if (!tile)
                    return
                if (index < 0) {
                    tile.keep_aside()
                    return
                }
                tile.card = wrapper.shell.cards.row_record(index)
                tile.card_index = index
                tile.take_up()
            }

            Component.onCompleted: {
                tile = wrapper.take_tile(cell)
                show_row()
            }
            Component.onDestruction: wrapper.give_back_tile(tile)
            onRecordChanged: show_row()
            onIndexChanged: show_row()
        }
    }

    // Tiles whose cells went, hidden and going by no card's name, for the
    // next cells to take instead of making tiles: making one costs a few
    // milliseconds, giving one another card a fraction of that. At most a
    // screen of them is kept. The holder itself is shown: a tile made in it
    // and moved to its cell at once is never hidden and shown again, which
    // would leave a hover area under a resting pointer marked hovered.
    Item {
        id: spare_tile_holder
        objectName: "spare_tiles"
    }
    property var spare_tiles: []
    readonly property int max_spare_tiles: 3 * Math.ceil(grid.height / Math.max(1, grid.cellHeight))

    // The cell shows its row on the tile once it has it; a new tile is made
    // with the row's card, not made empty and then given one.
    function take_tile(cell) {
        let tile = spare_tiles.pop()
        if (tile === undefined) {
            // Owned by the holder, not the cell: the tile outlives its cell.
            tile = tile_component.createObject(spare_tile_holder, { card: wrapper.shell.cards.row_record(cell.index),
                                                                    card_index: cell.index })
        }
        tile.parent = cell
        return tile
    }

    function give_back_tile(tile) {
        if (!tile)
            return
        tile.keep_aside()
        tile.parent = spare_tile_holder
        if (spare_tiles.length < max_spare_tiles)
            spare_tiles.push(tile)
        else
            tile.destroy()
    }

    Component {
        id: tile_component

        CardRow {
            id: tile
            x: wrapper.first_tile.x
            y: wrapper.first_tile.y
            // Every tile has the first one's size; the grid places its cell.
            placement: wrapper.first_tile
            row_states: wrapper.shell.card_row_states
            purpose_options: wrapper.shell.purpose_options
            current_tab: wrapper.shell.current_tab

            // Each action of the tile reaches the window with the row of the
            // card the tile shows, as the model holds it at that moment: what
            // the user edits is the card they see, wherever its cell stands.
            function card_row() {
                return wrapper.shell.cards.row_of_key(tile.card_id)
            }

            onOpen_product_lookup: wrapper.shell.open_product_lookup(tile.card_row())
            onArchive_card_clicked: wrapper.shell.archive_card_clicked(tile.card_row())
            onArchive_now_clicked: wrapper.shell.archive_now_clicked(tile.card_row())
            onCopy_email: wrapper.shell.copy_email(tile.card_row())
            onCopy_rx: wrapper.shell.copy_rx(tile.card_row())
            onOpen_discord_dm_clicked: wrapper.shell.open_discord_dm_clicked(tile.card_row())
            onView_customer: wrapper.shell.view_customer(tile.card_row())
            onView_order: wrapper.shell.view_order(tile.card_row())
            onOpen_recipient_picker: wrapper.shell.open_recipient_picker(tile.card_row())
            onRefresh_card: wrapper.shell.refresh_card(tile.card_row())
            onRemove_card_product: (product_index) => wrapper.shell.remove_card_product(tile.card_row(), product_index)
            onSave_discord_username: (username) => wrapper.shell.save_discord_username(tile.card_row(), username)
            onSave_card_note: (text) => wrapper.shell.save_card_note(tile.card_row(), text)
            onSave_purpose: (purpose) => wrapper.shell.save_purpose(tile.card_row(), purpose)
            onSave_rx_od: (value) => wrapper.shell.save_rx_od(tile.card_row(), value)
            onSave_rx_os: (value) => wrapper.shell.save_rx_os(tile.card_row(), value)
            onRecipient_details_opened: wrapper.shell.recipient_details_opened(tile.card_row())
            onUnarchive_clicked: wrapper.shell.unarchive_clicked(tile.card_row())
        }
    }

    Loader {
        objectName: "no_orders_state_slot"
        active: wrapper.shell.cards.count === 0 && wrapper.shell.search_text === "" && !wrapper.shell.grid_view
        sourceComponent: Component {
            NoOrdersState {
                connection_status: wrapper.shell.connection_status
                filters_hide_cards: wrapper.shell.cards_hidden_by_filters
                group_cards_view: wrapper.shell.group_cards_view
                card_list_width: wrapper.shell.card_list_width
                viewport_width: wrapper.width
                viewport_height: wrapper.height
            }
        }
    }

    Loader {
        objectName: "no_search_results_state_slot"
        active: wrapper.shell.cards.count === 0 && wrapper.shell.search_text !== "" && !wrapper.shell.grid_view
        sourceComponent: Component {
            NoSearchResultsState {
                card_list_width: wrapper.shell.card_list_width
                viewport_width: wrapper.width
                viewport_height: wrapper.height
            }
        }
    }
}
