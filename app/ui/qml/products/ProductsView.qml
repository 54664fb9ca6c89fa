import QtQuick
import QtQuick.Layouts
import Parvelo.Core as Core

// The products screen: a four-column grid of product tiles (or the empty
// state) over a bar with "Add Product". It keeps nothing: a tile click raises
// `group_tile_clicked` with the tile's name, the button `open_add_product`.
// Only the tiles of the rows in view and of a few rows either side are made.
Rectangle {
    id: view

    required property Core.MainWindow shell
    readonly property int tile_count: shell.products.count

    signal tile_clicked(string key)
    signal add_product_clicked()

    objectName: "products_view"
    width: Theme.products_view_width
    height: shell.group_cards_view ? 596 : 628
    color: Theme.transparent

    onTile_clicked: key => view.shell.group_tile_clicked(key)
    onAdd_product_clicked: view.shell.open_add_product()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            id: grid

            objectName: "products_grid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: view.width
            // Real division: the content ends 12 to 81 px below the last row.
            contentHeight: (view.tile_count + 3) / 4 * Theme.product_tile_pitch + Theme.product_grid_margin
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds

            Loader {
                objectName: "no_products_state_slot"
                active: view.tile_count === 0
                y: (grid.contentHeight - 80) / 2
                sourceComponent: Component {
                    NoProductsState {
                        width: view.width
                    }
                }
            }

            Core.ModelSlice {
                id: near_view
                readonly property int screen_rows: Math.ceil(grid.height / Theme.product_tile_pitch) + 1
                readonly property int top_row: Math.floor(grid.contentY / Theme.product_tile_pitch)
                source: view.shell.products
                from: 4 * (top_row - Theme.grid_spare_rows)
                to: 4 * (top_row + screen_rows + Theme.grid_spare_rows)
            }

            Repeater {
                id: tile_repeater
                model: near_view

                ProductTile {
                    required property int source_row
                    required property var record

                    tile_index: source_row
                    view_width: view.width
                    name: record.name
                    image_url: record.image_url
                    card_count: record.card_count
                    dimmed: record.archived
                    onClicked: key => view.tile_clicked(key)
                }
            }
        }

        Item {
            objectName: "products_bottom_bar"
            Layout.fillWidth: true
            Layout.minimumHeight: Theme.products_bar_height
            Layout.maximumHeight: Theme.products_bar_height

            Rectangle {
                objectName: "add_product_button"
                x: 12
                y: 6
                width: Theme.add_product_button_width
                height: Theme.add_product_button_height
                radius: Theme.product_button_radius
                color: Theme.accent

                Text {
                    objectName: "add_product_button_text"
                    anchors.centerIn: parent
                    text: "Add Product"
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font.pixelSize: Theme.font_caption
                    color: Theme.title_text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }

                MouseArea {
                    objectName: "add_product_button_area"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.add_product_clicked()
                }
            }
        }
    }
}
