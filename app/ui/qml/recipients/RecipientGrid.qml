import QtQuick
import Parvelo.Core as Core

// The "Recipient" tab's grid: five tiles a row under letter headings, or
// "No recipients match". The content is as high as the controller's row
// count says, not as the tiles would make it. Only the tiles of the rows
// in view and of a few rows either side are made: a tab over thousands of
// recipients would otherwise make every tile at once.
Rectangle {
    id: grid

    required property Core.MainWindow shell

    readonly property real content_width: Theme.recipient_grid_width

    signal tile_clicked(string key)

    objectName: "recipient_grid"
    x: 0
    y: 0
    width: Theme.recipient_grid_width
    height: shell.group_cards_view ? Theme.recipient_grid_height_grouped : Theme.recipient_grid_height
    color: Theme.transparent

    onTile_clicked: (key) => grid.shell.group_tile_clicked(key)

    Flickable {
        id: scroll
        objectName: "recipient_grid_scroll"
        x: 0
        y: 0
        width: grid.content_width
        height: grid.height
        interactive: true
        clip: true
        contentWidth: grid.content_width
        contentHeight: grid.shell.recipient_tile_count * Theme.recipient_row_pitch + 2 * Theme.recipient_grid_margin
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds

        RecipientGridNoMatch {
            x: (scroll.contentWidth - width) / 2
            y: (scroll.contentHeight - height) / 2
            width: grid.content_width
            visible: grid.shell.recipient_tiles.count === 0
        }

        Core.ModelSlice {
            id: near_view
            readonly property int screen_rows: Math.ceil(scroll.height / Theme.recipient_row_pitch) + 1
            readonly property int top_row: Math.floor(Math.max(0, scroll.contentY - Theme.recipient_grid_margin)
                                                      / Theme.recipient_row_pitch)
            source: grid.shell.recipient_tiles
            position_role: "row"
            from: top_row - Theme.grid_spare_rows
            to: top_row + screen_rows + Theme.grid_spare_rows
        }

        Repeater {
            id: tiles
            model: near_view
            delegate: RecipientTile {
                required property var record
                content_width: grid.content_width
                subtitle: record.subtitle
                letter: record.letter
                name: record.name
                header: record.header
                column: record.column
                row: record.row
                archived: record.archived
                onClicked: (key) => grid.tile_clicked(key)
            }
        }
    }
}
