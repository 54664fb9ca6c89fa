import QtQuick

// Choices under the Add Product dialog's URL field: at most five rows show,
// the rest are cut off; the list does not scroll.
Rectangle {
    id: list

    property var choices: null

    signal chosen(string value)

    objectName: "add_product_choice_list"
    height: Math.min(rows.count * Theme.add_product_choice_height, Theme.add_product_choice_max)
    color: Theme.row_hover
    radius: Theme.radius_row
    clip: true

    Column {
        width: list.width

        Repeater {
            id: rows
            model: list.choices
            delegate: AddProductChoiceRow {
                width: list.width
                onChosen: (value) => list.chosen(value)
            }
        }
    }
}
