import QtQuick

// Slot of the lookup's product list; empty until the product dialogs land.
Item {
    property var shell
    signal close()
    signal search_edited(string text)
    signal pick(string product_id, string name, string image_url)

    objectName: "product_lookup_list"
}
