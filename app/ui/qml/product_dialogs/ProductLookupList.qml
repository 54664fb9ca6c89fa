import QtQuick

// The lookup's product list: a named slot with its signals; it draws nothing yet.
Item {
    signal close()
    signal search_edited(string text)
    signal pick(string product_id, string name, string image_url)

    objectName: "product_lookup_list"
}
