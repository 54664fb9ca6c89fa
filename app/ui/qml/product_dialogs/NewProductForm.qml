import QtQuick

// Slot of the lookup's new-product form; empty until the product dialogs land.
Item {
    property var shell
    signal create(string name, string shopify_url)

    objectName: "new_product_form"
}
