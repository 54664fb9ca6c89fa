import QtQuick

// Slot of the Add Product dialog; empty until the product dialogs land.
Item {
    property var shell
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
