import QtQuick

// The empty card list while a search is entered: one line, never wrapped.
Rectangle {
    id: area

    property int card_list_width: 0
    property real viewport_width: 0
    property real viewport_height: 0

    objectName: "no_search_results_state"
    x: (viewport_width - card_list_width) / 2
    y: (viewport_height - Theme.empty_search_height) / 2
    width: card_list_width
    height: Theme.empty_search_height
    color: Theme.transparent

    Text {
        objectName: "no_search_results_message"
        x: 0
        y: (Theme.empty_search_height - height) / 2
        width: area.card_list_width
        text: "No recipients match your search"
        textFormat: Text.PlainText
        color: Theme.empty_state_text
        font.pixelSize: Theme.font_body
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
