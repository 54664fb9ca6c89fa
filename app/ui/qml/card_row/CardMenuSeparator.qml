import QtQuick

// A thin line between two groups of the card menu.
Item {
    objectName: "card_menu_separator"
    height: Theme.card_menu_separator_height

    Rectangle {
        objectName: "separator_line"
        x: 0
        y: 5
        width: parent.width
        height: 1
        color: Theme.card_border
    }
}
