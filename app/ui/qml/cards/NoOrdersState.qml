import QtQuick

// The empty card list with no search entered: connect the project first,
// no orders yet, or orders that the status, purpose or archive filters all
// leave out.
Rectangle {
    id: area

    property int connection_status: 0
    // Cards exist, but the filters leave none of them in the list.
    property bool filters_hide_cards: false
    property bool group_cards_view: false
    property int card_list_width: 0
    property real viewport_width: 0
    property real viewport_height: 0

    objectName: "no_orders_state"
    x: (viewport_width - card_list_width) / 2
    y: (viewport_height - height) / 2
    width: card_list_width
    height: group_cards_view ? Theme.empty_state_group_height : Theme.empty_state_height
    color: Theme.transparent

    Text {
        objectName: "no_orders_message"
        x: 0
        y: 0
        width: area.card_list_width
        height: area.height
        text: area.connection_status === 0 ? "Open Settings to connect your GitHub project"
            : area.filters_hide_cards ? "No cards match the current filters"
            : "No orders found. Check your Shopify connection in Settings."
        textFormat: Text.PlainText
        color: Theme.empty_state_text
        font.pixelSize: Theme.font_body
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
