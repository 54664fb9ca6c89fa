import QtQuick
import Parvelo.Core as Core

// The Add Product dialog: a named full-window slot with its callbacks; it draws nothing yet.
Item {
    required property Core.MainWindow shell
    signal close()
    signal name_edited(string text)
    signal url_edited(string text)
    signal create()
    signal input_accepted(string text)

    objectName: "add_product_dialog"
    x: 0
    y: 0
    width: Theme.window_width
    height: Theme.window_height
}
