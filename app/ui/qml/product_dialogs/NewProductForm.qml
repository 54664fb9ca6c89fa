import QtQuick

// The lookup's new-product form: a named slot with its signal; it draws nothing yet.
Item {
    signal create(string name, string shopify_url)

    objectName: "new_product_form"
}
