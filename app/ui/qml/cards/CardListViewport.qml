import QtQuick

// The card grid inside the view area: a clipped, vertically scrolling grid
// of card tiles, three to a row. Tiles place themselves from their index.
Item {
    id: wrapper

    property var shell

    function scroll_to_top() {
        flick.contentY = 0
    }

    function scroll_to_end() {
        flick.contentY = shell.card_list_end_content_y(flick.contentHeight)
    }

    objectName: "card_grid"
    x: 0
    y: 0
    width: shell.card_list_width
    height: shell.group_cards_view ? 596 : 628
    clip: true
    visible: !shell.grid_view

    Flickable {
        id: flick
        objectName: "card_grid_flickable"
        x: 0
        y: 0
        width: wrapper.shell.card_list_width
        height: wrapper.height
        contentWidth: wrapper.shell.card_list_width
        contentHeight: wrapper.shell.card_grid_content_height(wrapper.shell.cards.count)
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: true

        Loader {
            objectName: "no_orders_state_slot"
            active: wrapper.shell.cards.count === 0 && wrapper.shell.search_text === "" && !wrapper.shell.grid_view
            sourceComponent: Component {
                NoOrdersState {
                    shell: wrapper.shell
                }
            }
        }

        Loader {
            objectName: "no_search_results_state_slot"
            active: wrapper.shell.cards.count === 0 && wrapper.shell.search_text !== "" && !wrapper.shell.grid_view
            sourceComponent: Component {
                NoSearchResultsState {
                    shell: wrapper.shell
                }
            }
        }

        Repeater {
            objectName: "card_rows"
            model: wrapper.shell.cards
            delegate: CardRow {
                shell: wrapper.shell
                card: model.record
                card_index: index
                purpose_options: wrapper.shell.purpose_options
            }
        }
    }
}
