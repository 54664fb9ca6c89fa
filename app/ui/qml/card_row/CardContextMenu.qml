import QtQuick
import QtQuick.Controls

// The card's action menu, opened from its "..." button. It shows what the
// card's fields allow and keeps no state: an entry raises its action signal,
// then `entry_done`, on which the tile closes the menu through the card's
// popup id. A press anywhere outside closes it and reaches nothing else, and
// so do keys: the menu holds the keyboard while shown, Escape closes it, and
// the keys go back to where they were.
Popup {
    id: menu

    // The id the card row gave this popup (see CardRow.open_context_menu).
    property int popup_id: 0
    property bool is_unassigned: false
    property string discord_user_id: ""
    property string email: ""
    property string shopify_customer_url: ""
    property string shopify_order_url: ""
    property bool has_contact: false
    property bool has_shopify_link: false
    property bool menu_entry_visible: false
    property bool refreshing: false
    property bool refresh_failed: false
    property string refresh_label: ""
    property int archive_state: 0

    signal open_recipient_picker()
    signal open_discord_dm_clicked()
    signal copy_email()
    signal view_customer()
    signal view_order()
    signal refresh_card()
    signal archive_card_clicked()
    signal archive_now_clicked()
    signal unarchive_clicked()
    // After every entry click, once its action (if any) has been raised.
    signal entry_done()

    readonly property string archive_caption: Math.abs(archive_state) < 1e-6 ? "Archive"
        : Math.abs(archive_state - 1) < 1e-6 ? "Archive Now" : "Unarchive"
    readonly property color archive_colour: Math.abs(archive_state - 2) < 1e-6 ? Theme.secondary_text
                                                                                : Theme.card_warning

    function archive_clicked() {
        // Caption and action come from the same state value.
        if (Math.abs(archive_state) < 1e-6)
            archive_card_clicked()
        else if (Math.abs(archive_state - 1) < 1e-6)
            archive_now_clicked()
        else
            unarchive_clicked()
        entry_done()
    }

    function refresh_clicked() {
        if (!refreshing)
            refresh_card()
        entry_done()
    }

    objectName: "card_context_menu"
    width: Theme.card_menu_width
    height: column.implicitHeight + 2 * Theme.card_menu_pad
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    background: null

    // Where the keyboard was when the menu opened (the tile that opens it
    // says): the popup itself would hand it to the window's content as a
    // whole, which passes no key on. Should that item be gone or hidden
    // (a note editor whose card left the list), the keys go to this card,
    // whose ancestors pass them on to the window's keys.
    property Item focus_before: null
    onClosed: {
        const back = focus_before !== null && focus_before.visible ? focus_before : parent
        if (back !== null)
            back.forceActiveFocus()
        destroy()
    }

    contentItem: Rectangle {
        objectName: "menu_frame"
        color: Theme.card_raised
        border.width: 1
        border.color: Theme.card_border
        radius: Theme.card_menu_radius

        // A click on the margin or a separator closes the menu and raises nothing.
        MouseArea {
            objectName: "menu_margin_area"
            anchors.fill: parent
            onClicked: menu.close()
        }

        Column {
            id: column
            x: Theme.card_menu_pad
            y: Theme.card_menu_pad
            width: Theme.card_menu_width - 2 * Theme.card_menu_pad
            spacing: 0

            // Every conditional entry's slot is hidden with it: an emptied
            // slot keeps its last size, and the column skips hidden slots.

            Loader {
                active: menu.is_unassigned
                visible: active
                sourceComponent: Component {
                    CardMenuItem {
                        objectName: "card_menu_pick_recipient"
                        width: column.width
                        caption: "Pick Recipient"
                        caption_color: Theme.card_warning
                        onClicked: { menu.open_recipient_picker(); menu.entry_done() }
                    }
                }
            }
            Loader {
                active: menu.is_unassigned
                visible: active
                sourceComponent: Component {
                    CardMenuSeparator {
                        objectName: "card_menu_separator_recipient"
                        width: column.width
                    }
                }
            }
            Loader {
                active: menu.discord_user_id !== ""
                visible: active
                sourceComponent: Component {
                    CardMenuItem {
                        objectName: "card_menu_open_discord_dm"
                        width: column.width
                        caption: "Open Discord DM"
                        caption_color: Theme.card_link
                        onClicked: { menu.open_discord_dm_clicked(); menu.entry_done() }
                    }
                }
            }
            Loader {
                active: menu.email !== ""
                visible: active
                sourceComponent: Component {
                    CardMenuItem {
                        objectName: "card_menu_copy_email"
                        width: column.width
                        caption: "Copy Email"
                        caption_color: Theme.card_link
                        onClicked: { menu.copy_email(); menu.entry_done() }
                    }
                }
            }
            Loader {
                active: menu.has_contact && menu.has_shopify_link
                visible: active
                sourceComponent: Component {
                    CardMenuSeparator {
                        objectName: "card_menu_separator_contact"
                        width: column.width
                    }
                }
            }
            Loader {
                active: menu.shopify_customer_url !== ""
                visible: active
                sourceComponent: Component {
                    CardMenuItem {
                        objectName: "card_menu_view_customer"
                        width: column.width
                        caption: "View Customer"
                        caption_color: Theme.card_shop_text
                        onClicked: { menu.view_customer(); menu.entry_done() }
                    }
                }
            }
            Loader {
                active: menu.shopify_order_url !== ""
                visible: active
                sourceComponent: Component {
                    CardMenuItem {
                        objectName: "card_menu_view_order"
                        width: column.width
                        caption: "View Order"
                        caption_color: Theme.card_shop_text
                        onClicked: { menu.view_order(); menu.entry_done() }
                    }
                }
            }
            Loader {
                active: menu.has_contact || menu.has_shopify_link
                visible: active
                sourceComponent: Component {
                    CardMenuSeparator {
                        objectName: "card_menu_separator_shop"
                        width: column.width
                    }
                }
            }
            Loader {
                active: menu.menu_entry_visible
                visible: active
                sourceComponent: Component {
                    CardMenuRetryItem {
                        width: column.width
                        refreshing: menu.refreshing
                        refresh_failed: menu.refresh_failed
                        refresh_label: menu.refresh_label
                        onClicked: menu.refresh_clicked()
                    }
                }
            }

            Rectangle {
                objectName: "archive_entry"
                width: column.width
                height: Theme.card_menu_entry_height
                radius: Theme.radius_tooltip
                color: archive_touch_area.containsMouse ? Theme.card_hover : Theme.transparent

                Text {
                    objectName: "archive_label"
                    x: Theme.card_menu_label_x
                    width: Math.ceil(implicitWidth)
                    height: Math.ceil(implicitHeight)
                    y: (parent.height - height) / 2
                    text: menu.archive_caption
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.font_caption
                    color: menu.archive_colour
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: menu.archive_caption
                }

                MouseArea {
                    id: archive_touch_area
                    objectName: "archive_touch_area"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: menu.archive_clicked()
                }
            }
        }
    }
}
