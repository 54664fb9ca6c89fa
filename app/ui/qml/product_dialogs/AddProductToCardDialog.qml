import QtQuick
import Parvelo.Core as Core

// The Add Product to Card dialog: a named full-window slot with its callbacks; it draws nothing yet.
Item {
    required property Core.MainWindow shell
    signal close()
    signal add_product(string product_id, string card_id)
    signal create_unit(string product_id, string card_id)
    signal assign_unit(string serial_id, string product_id, string card_id)

    objectName: "add_product_to_card_dialog"
    x: 0
    y: 0
    width: Theme.window_width
    height: Theme.window_height
}
