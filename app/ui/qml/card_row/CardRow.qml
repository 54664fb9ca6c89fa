import QtQuick
import Parvelo.Core as Core

// The card tile: the card's record, its index in the grid, its tile placement
// and the purpose options. The grid places it inside its cell; its size
// follows the placement. Everything the tile keeps for its card (drafts, edit
// flags, popups, timer deadlines) is read from and written to the card row
// state store it is given, under the card id, never kept in the tile: the grid
// destroys a tile that scrolls away and makes it again when it comes back.
//
// Every action on the card ends in one of the tile's signals below; the grid
// forwards each to the window callback of the same name with the row of the
// card the tile shows, looked up at the moment of the action. `card_index` is
// the row of the grid's cell that holds the tile.
//
// The card's fields come from Core.CardTileBase, each under its own name
// (card_tile.h); `card` takes the record.
Core.CardTileBase {
    id: tile

    property Core.CardRowStateStore row_states: null
    property int card_index: -1
    property var purpose_options: []
    // The window's view tab: on the Recipient tab (2) the secondary line is the e-mail.
    property int current_tab: 0

    // The tile's place in its cell and its size (the window's tile placement).
    property var placement: ({ x: 0, y: 0, width: 0, height: 0 })
    readonly property real card_width: placement.width
    // Every field of this card's row state by name (card_row_state.h).
    property var row_state: ({})

    // ---- Derived -----------------------------------------------------------
    readonly property string secondary_line: {
        const candidate = current_tab === Core.ViewTab.ByRecipient ? email : shipment_status_date
        return candidate !== "" ? candidate : contact_label
    }
    readonly property bool has_avatar: avatar.decoded === true && avatar.source !== ""
    readonly property bool has_contact: discord_user_id !== "" || email !== ""
    readonly property bool has_shopify_link: shopify_customer_url !== "" || shopify_order_url !== ""
    readonly property bool avatar_hovered: avatar_touch_area.containsMouse

    // ---- This card's row state, read through the store ----------------------
    readonly property bool note_editing: row_state.note_editing === true
    readonly property string note_draft: row_state.note_draft !== undefined ? row_state.note_draft : ""
    // The handler's rule (note_draft_can_be_saved): some text after trimming,
    // and not the newest note as it stands.
    readonly property bool note_draft_savable: note_draft.trim() !== "" && note_draft !== latest_note
    readonly property bool rx_copied: row_state.rx_copied === true
    readonly property bool detail_saved: row_state.detail_saved === true
    readonly property int context_menu_popup_id: row_state.context_menu_popup_id !== undefined ? row_state.context_menu_popup_id : 0
    readonly property int detail_popup_id: row_state.detail_popup_id !== undefined ? row_state.detail_popup_id : 0

    // ---- The twenty callbacks ------------------------------------------------
    signal copied_timer_elapsed()
    signal saved_timer_elapsed()
    signal open_product_lookup()
    signal archive_card_clicked()
    signal archive_now_clicked()
    signal copy_email()
    signal copy_rx()
    signal open_discord_dm_clicked()
    signal view_customer()
    signal view_order()
    signal open_recipient_picker()
    signal refresh_card()
    signal remove_card_product(int product_index)
    signal save_discord_username(string username)
    signal save_card_note(string text)
    signal save_purpose(string purpose)
    signal save_rx_od(string value)
    signal save_rx_os(string value)
    signal recipient_details_opened()
    signal unarchive_clicked()

    // Most cards hold no state: they share one empty record, which reads as
    // every field's default, instead of a copy of the defaults per tile.
    readonly property var no_row_state: ({})
    function reload_row_state() {
        row_state = row_states && row_states.has_state(card_id) ? row_states.state(card_id) : no_row_state
        arm_timers()
    }
    // Runs `write` with the store, which writes one field of this card
    // through its typed setter; false without a store.
    function write_state(write) {
        return row_states ? write(row_states) : false
    }

    // ---- Confirmation timers -------------------------------------------------
    // A running timer's deadline is kept with the card, so a tile made again
    // fires it at the same moment; setting a running flag that is already set
    // keeps the deadline.
    function arm_timers() {
        arm_timer(copied_timer, row_state.copied_timer_running === true, row_state.copied_timer_deadline,
                  (states, at) => states.set_copied_timer_deadline(card_id, at))
        arm_timer(saved_timer, row_state.saved_timer_running === true, row_state.saved_timer_deadline,
                  (states, at) => states.set_saved_timer_deadline(card_id, at))
    }
    function arm_timer(timer, running, deadline, write_deadline) {
        if (!running) {
            timer.stop()
            return
        }
        if (!deadline) {
            // The write reloads the row state, which arms the timer with the deadline.
            const at = Date.now() + Theme.card_confirmation_ms
            if (write_state(states => write_deadline(states, at)))
                return
            deadline = Date.now() + Theme.card_confirmation_ms
        }
        if (timer.running)
            return
        timer.interval = Math.max(0, deadline - Date.now())
        timer.start()
    }

    onCopied_timer_elapsed: {
        write_state(states => states.set_rx_copied(card_id, false))
        write_state(states => states.set_copied_timer_running(card_id, false))
        write_state(states => states.set_copied_timer_deadline(card_id, 0))
    }
    onSaved_timer_elapsed: {
        write_state(states => states.set_detail_saved(card_id, false))
        write_state(states => states.set_saved_timer_running(card_id, false))
        write_state(states => states.set_saved_timer_deadline(card_id, 0))
    }

    Timer {
        id: copied_timer
        objectName: "copied_timer"
        repeat: false
        onTriggered: tile.copied_timer_elapsed()
    }
    Timer {
        id: saved_timer
        objectName: "saved_timer"
        repeat: false
        onTriggered: tile.saved_timer_elapsed()
    }

    // ---- Note editing ------------------------------------------------------
    // The editor a click opens takes the cursor, so what is typed next goes
    // into the note; one made again for a card already editing (a tile that
    // scrolled back into view) leaves the focus where it is.
    function start_note_editing() {
        write_state(states => states.set_note_draft(card_id, latest_note))
        write_state(states => states.set_note_editing(card_id, true))
        if (inline_editor_slot.item)
            inline_editor_slot.item.take_cursor()
    }
    function edit_note_draft(text) {
        return write_state(states => states.set_note_draft(card_id, text))
    }
    // A blank or unchanged draft saves nothing and leaves the editor open.
    // The editor closes before the save is raised, so a handler that cannot
    // save can open it again for this card with the draft, which stays.
    function save_note() {
        const text = note_draft
        if (!note_draft_savable)
            return
        write_state(states => states.set_note_editing(card_id, false))
        save_card_note(text)
    }
    function cancel_note() {
        write_state(states => states.set_note_editing(card_id, false))
    }

    // ---- Context menu ------------------------------------------------------
    // The menu this tile shows, if any; a popup goes with its tile.
    property QtObject open_menu: null
    property int popup_serial: 0

    function next_popup_id() {
        popup_serial = popup_serial % 2147483646 + 1
        return popup_serial
    }
    function close_popup(popup_id) {
        if (open_menu !== null && open_menu.popup_id === popup_id)
            open_menu.close()
    }
    function take_context_menu() {
        const shown = context_menu_popup_id
        write_state(states => states.set_context_menu_popup_id(card_id, 0))
        if (shown !== 0)
            close_popup(shown)
    }
    function open_context_menu() {
        take_context_menu()
        const menu = context_menu_component.createObject(card_body, { popup_id: next_popup_id(),
                                                                      focus_before: Window.activeFocusItem })
        open_menu = menu
        menu.open()
        write_state(states => states.set_context_menu_popup_id(card_id, menu.popup_id))
    }

    // ---- Recipient detail popup --------------------------------------------
    function open_recipient_details() {
        write_state(states => states.set_editing_rx_od(card_id, false))
        write_state(states => states.set_editing_rx_os(card_id, false))
        write_state(states => states.set_editing_purpose(card_id, false))
        write_state(states => states.set_editing_discord_username(card_id, false))
        write_state(states => states.set_detail_saved(card_id, false))
        write_state(states => states.set_rx_od_draft(card_id, vision_rx_od))
        write_state(states => states.set_rx_os_draft(card_id, vision_rx_os))
        write_state(states => states.set_purpose_draft(card_id, purpose))
        write_state(states => states.set_discord_username_draft(card_id, discord_username))
        write_state(states => states.set_rx_od_opened(card_id, vision_rx_od))
        write_state(states => states.set_rx_os_opened(card_id, vision_rx_os))
        write_state(states => states.set_purpose_opened(card_id, purpose))
        write_state(states => states.set_discord_username_opened(card_id, discord_username))
        recipient_details_opened()
        // A shown panel is replaced by a fresh one.
        if (detail_popup_id !== 0)
            write_state(states => states.set_detail_popup_id(card_id, 0))
        const popup_id = next_popup_id()
        write_state(states => states.set_detail_popup_id(card_id, popup_id))
    }
    function close_recipient_details() {
        write_state(states => states.set_detail_popup_id(card_id, 0))
    }

    // A tile given another card shows that card's state; the old card's menu
    // is not this card's, so it closes.
    // A tile kept aside has let go of those already, and reads the new
    // card's state once it is taken up.
    onCard_idChanged: {
        if (!made || kept_aside)
            return
        if (open_menu !== null)
            open_menu.close()
        copied_timer.stop()
        saved_timer.stop()
        reload_row_state()
    }
    onRow_statesChanged: {
        if (made)
            reload_row_state()
    }
    // The grid keeps a tile that scrolled away, hidden, to show another card
    // soon after; while it waits it is no card's tile: it goes by no card's
    // name, and what it showed for its last card (menu, panel, timers) goes
    // as it would with the tile.
    property bool kept_aside: false
    function keep_aside() {
        kept_aside = true
        if (open_menu !== null)
            open_menu.close()
        copied_timer.stop()
        saved_timer.stop()
    }
    function take_up() {
        if (!kept_aside)
            return
        // A hover area that is shown under a resting pointer marks itself
        // hovered, and no leave reaches it once the pointer goes: the areas
        // are shown with hover off, and learn of the pointer from the
        // window's next hover.
        set_hover_enabled(false)
        kept_aside = false
        set_hover_enabled(true)
        reload_row_state()
    }
    function set_hover_enabled(enabled) {
        for (const area of [info_touch_area, more_touch_area, avatar_touch_area, add_product_touch_area])
            area.hoverEnabled = enabled
        for (let i = 0; i < chip_repeater.count; ++i)
            chip_repeater.itemAt(i).set_hover_enabled(enabled)
    }

    // The row state is read once the tile stands, not again for each of its
    // inputs as they are first set.
    property bool made: false
    Component.onCompleted: {
        made = true
        reload_row_state()
    }

    Connections {
        target: tile.row_states
        enabled: !tile.kept_aside
        function onChanged(changed_card_id, field) {
            if (changed_card_id === tile.card_id)
                tile.reload_row_state()
        }
    }

    objectName: kept_aside ? "" : "card_row_" + card_id
    visible: !kept_aside
    width: placement.width
    height: placement.height
    opacity: archive_state > 0 ? 0.5 : 1.0

    // The body's vertical layout: fixed cells, with the conditional lines
    // taking room only while they exist.
    readonly property real header_y: Theme.card_pad_top
    readonly property real muted_label_y: header_y + Theme.card_line_height + Theme.card_spacing
    readonly property real status_y: muted_label_y + (muted_label_slot.item ? muted_label_slot.item.height + Theme.card_spacing : 0)
    readonly property real summary_y: status_y + Theme.card_status_height + Theme.card_spacing
    readonly property real chip_row_y: summary_y + Theme.card_summary_height + Theme.card_spacing
    readonly property real note_y: chip_row_y + Theme.card_chip_row_height + Theme.card_spacing
    readonly property real accent_label_y: note_y + (note_editing ? Theme.card_editor_height : Theme.card_note_height) + Theme.card_spacing
    readonly property real content_width: card_width - 2 * Theme.card_pad_x

    Rectangle {
        id: card_body
        objectName: "card_body"
        x: 0
        y: 0
        width: tile.card_width
        height: Theme.tile_height
        radius: Theme.card_radius
        color: Theme.card_surface

        MouseArea {
            objectName: "header_touch_area"
            x: 0
            y: 0
            width: tile.card_width
            height: Theme.card_header_touch_height
            cursorShape: Qt.PointingHandCursor
            onClicked: tile.open_recipient_details()
        }

        Rectangle {
            objectName: "info_button"
            x: tile.card_width - Theme.card_info_right
            y: Theme.card_pad_top
            width: Theme.card_button_size
            height: Theme.card_button_size
            radius: Theme.card_button_size / 2
            border.width: 1
            border.color: info_touch_area.containsMouse ? Theme.card_border_hover : Theme.card_border
            color: info_touch_area.containsMouse ? Theme.card_hover : Theme.transparent

            Text {
                objectName: "info_label"
                anchors.fill: parent
                text: "i"
                textFormat: Text.PlainText
                font.pixelSize: Theme.font_caption
                font.italic: true
                color: Theme.muted_text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            MouseArea {
                id: info_touch_area
                objectName: "info_touch_area"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: tile.open_recipient_details()
            }
        }

        Rectangle {
            objectName: "more_button"
            x: tile.card_width - Theme.card_more_right
            y: Theme.card_pad_top
            width: Theme.card_button_size
            height: Theme.card_button_size
            radius: Theme.card_button_size / 2
            border.width: 1
            border.color: tile.refresh_failed ? Theme.card_warning
                        : more_touch_area.containsMouse ? Theme.card_border_hover : Theme.card_border
            color: tile.refresh_failed
                   ? (more_touch_area.containsMouse ? Theme.card_more_failed_hover : Theme.card_more_failed)
                   : (more_touch_area.containsMouse ? Theme.card_hover : Theme.transparent)

            Text {
                objectName: "more_label"
                anchors.fill: parent
                text: "..."
                textFormat: Text.PlainText
                font.pixelSize: Theme.font_caption
                color: Theme.secondary_text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            MouseArea {
                id: more_touch_area
                objectName: "more_touch_area"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: tile.open_context_menu()
            }
        }

        Loader {
            id: stale_chip_slot
            objectName: "stale_chip_slot"
            x: tile.card_width - Theme.card_stale_right
            y: Theme.card_stale_y
            active: tile.is_stale
            sourceComponent: Component {
                CardRowStaleChip {
                    stale_label: tile.stale_label
                }
            }
        }

        // Alone, the Retry chip sits at its own place; beside a STALE chip it
        // moves left of it on the same line, so neither covers the other.
        Loader {
            objectName: "retry_chip_slot"
            x: tile.is_stale ? tile.card_width - Theme.card_stale_right - Theme.card_status_chip_gap - Theme.card_retry_width
                             : tile.card_width - Theme.card_retry_right
            y: tile.is_stale ? Theme.card_stale_y : Theme.card_retry_y
            active: tile.retry_visible
            sourceComponent: Component {
                CardRowRetryChip {
                    retry_label: tile.retry_label
                    onClicked: tile.refresh_card()
                }
            }
        }

        Item {
            objectName: "header_row"
            x: Theme.card_pad_x
            y: tile.header_y
            width: tile.content_width
            height: Theme.card_line_height

            Rectangle {
                objectName: "avatar_ring"
                x: 0
                y: 0
                width: Theme.card_avatar_ring
                height: Theme.card_avatar_ring
                radius: Theme.card_avatar_ring / 2
                color: tile.is_unassigned ? Theme.card_unassigned_ring : tile.purpose_color

                // Hover only: a click goes on to the header and opens the details.
                MouseArea {
                    id: avatar_touch_area
                    objectName: "avatar_touch_area"
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                }

                Rectangle {
                    objectName: "avatar_circle"
                    x: 2
                    y: 2
                    width: Theme.card_avatar_size
                    height: Theme.card_avatar_size
                    radius: Theme.card_avatar_size / 2
                    color: tile.is_unassigned ? Theme.card_unassigned_circle : Theme.card_avatar_circle

                    Item {
                        objectName: "avatar_clip"
                        anchors.fill: parent
                        clip: true

                        Loader {
                            objectName: "avatar_image_slot"
                            active: tile.has_avatar
                            sourceComponent: Component {
                                CardRowImage {
                                    source: tile.avatar.source
                                }
                            }
                        }

                        // Not sized by the slot: the initial keeps its natural size and centres itself.
                        Loader {
                            objectName: "avatar_initial_slot"
                            active: !tile.has_avatar
                            sourceComponent: Component {
                                CardRowTextBlock {
                                    initials: tile.initials
                                    is_unassigned: tile.is_unassigned
                                }
                            }
                        }
                    }
                }
            }

            Loader {
                objectName: "name_slot"
                x: Theme.card_avatar_ring + Theme.chip_spacing
                y: 0
                sourceComponent: tile.is_unassigned ? customer_name_component : recipient_name_component
            }
        }

        Loader {
            id: muted_label_slot
            objectName: "secondary_line_slot"
            x: Theme.card_pad_x
            y: tile.muted_label_y
            active: tile.secondary_line !== ""
            sourceComponent: Component {
                CardRowMutedLabel {
                    width: tile.content_width
                    secondary_line: tile.secondary_line
                }
            }
        }

        Item {
            objectName: "status_row"
            x: Theme.card_pad_x
            y: tile.status_y
            width: tile.content_width
            height: Theme.card_status_height

            Rectangle {
                objectName: "status_pill"
                x: 0
                y: 0
                width: Theme.card_status_pill_width
                height: Theme.card_status_height
                radius: Theme.card_status_height / 2
                color: Theme.card_status_pill

                // Centred; a status wider than the pill is cut inside it.
                Text {
                    objectName: "status_text"
                    width: Math.min(Math.ceil(implicitWidth), Theme.card_status_pill_width - 2 * Theme.card_spacing)
                    height: Theme.card_status_height
                    x: (Theme.card_status_pill_width - width) / 2
                    text: tile.shipment_status
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Theme.font_caption
                    color: Theme.card_link
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Text {
                objectName: "status_date_text"
                x: Theme.card_status_pill_width + Theme.chip_spacing
                y: 0
                width: Math.max(0, Math.min(Math.ceil(implicitWidth), tile.content_width - x))
                height: Theme.card_status_height
                text: tile.shipment_status_date
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.font_caption
                color: Theme.muted_text
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Text {
            objectName: "summary_text"
            x: Theme.card_pad_x
            y: tile.summary_y
            width: tile.content_width
            height: Theme.card_summary_height
            text: tile.product_summary
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.font_caption
            color: Theme.secondary_text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item {
            objectName: "chip_row"
            x: Theme.card_pad_x
            y: tile.chip_row_y
            width: tile.content_width
            height: Theme.card_chip_row_height

            // Counted, not the list itself: a card with as many products
            // as the last one keeps its chips, which only read new badges.
            Repeater {
                id: chip_repeater
                model: tile.product_count
                delegate: CardTagChip {
                    required property int index
                    badge: tile.product_badges[index] !== undefined ? tile.product_badges[index] : ({})
                    chip_index: index
                    product_count: tile.product_count
                    caption_width: tile.card_width - Theme.card_caption_inset
                    onRemove_clicked: (product_index) => tile.remove_card_product(product_index)
                }
            }

            Item {
                objectName: "add_product_group"
                x: Theme.card_chip_pitch * tile.product_count
                y: 0
                width: Theme.card_chip_size
                height: Theme.card_chip_size
                opacity: add_product_touch_area.containsMouse ? 1.0 : 0.6

                Rectangle {
                    objectName: "add_product_button"
                    anchors.fill: parent
                    radius: Theme.card_chip_size / 2
                    color: add_product_touch_area.containsMouse ? Theme.card_add_hover : Theme.card_raised

                    Text {
                        objectName: "add_product_label"
                        anchors.fill: parent
                        text: "+"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.font_body
                        color: Theme.card_add_text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    MouseArea {
                        id: add_product_touch_area
                        objectName: "add_product_touch_area"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: tile.open_product_lookup()
                    }
                }
            }
        }

        Loader {
            objectName: "note_line_slot"
            x: Theme.card_pad_x
            y: tile.note_y
            active: !tile.note_editing
            sourceComponent: Component {
                CardRowMutedText {
                    width: tile.content_width
                    note: tile.note
                    onEdit_requested: tile.start_note_editing()
                }
            }
        }

        Loader {
            id: inline_editor_slot
            objectName: "card_inline_editor_slot"
            x: Theme.card_pad_x
            y: tile.note_y
            active: tile.note_editing
            sourceComponent: Component {
                CardInlineEditor {
                    width: tile.content_width
                    draft: tile.note_draft
                    can_save: tile.note_draft_savable
                    onDraft_edited: (text) => tile.edit_note_draft(text)
                    onSave_clicked: tile.save_note()
                    onCancel_clicked: tile.cancel_note()
                }
            }
        }

        Loader {
            objectName: "badge_line_slot"
            x: Theme.card_pad_x
            y: tile.accent_label_y
            active: tile.badge !== "" && !tile.note_editing
            sourceComponent: Component {
                CardRowAccentLabel {
                    width: tile.content_width
                    badge: tile.badge
                }
            }
        }

        Loader {
            objectName: "purpose_badge_slot"
            x: Theme.card_pad_x
            y: Theme.card_badge_y
            active: tile.avatar_hovered && tile.purpose !== ""
            sourceComponent: Component {
                CardRowBadge {
                    purpose: tile.purpose
                }
            }
        }
    }

    // The recipient detail panel, shown while the card's detail popup id is set.
    Loader {
        objectName: "recipient_detail_loader"
        x: 0
        y: 0
        active: !tile.kept_aside && tile.detail_popup_id !== 0
        source: "RecipientDetailPanel.qml"
        onLoaded: {
            item.card_row = tile
            item.open()
            if (typeof item.focus_panel === "function")
                item.focus_panel()
        }
    }

    Component {
        id: recipient_name_component
        CardRowRecipientName {
            width: tile.card_width - Theme.card_name_inset
            recipient_name: tile.recipient_name
        }
    }

    Component {
        id: customer_name_component
        CardRowCustomerName {
            width: tile.card_width - Theme.card_name_inset
            customer_name: tile.unassigned_customer_name
        }
    }

    Component {
        id: context_menu_component
        CardContextMenu {
            x: tile.card_width - Theme.card_menu_right
            y: Theme.card_menu_y
            is_unassigned: tile.is_unassigned
            discord_user_id: tile.discord_user_id
            email: tile.email
            shopify_customer_url: tile.shopify_customer_url
            shopify_order_url: tile.shopify_order_url
            has_contact: tile.has_contact
            has_shopify_link: tile.has_shopify_link
            menu_entry_visible: tile.menu_entry_visible
            refreshing: tile.refreshing
            refresh_failed: tile.refresh_failed
            refresh_label: tile.refresh_label
            archive_state: tile.archive_state
            onOpen_recipient_picker: tile.open_recipient_picker()
            onOpen_discord_dm_clicked: tile.open_discord_dm_clicked()
            onCopy_email: tile.copy_email()
            onView_customer: tile.view_customer()
            onView_order: tile.view_order()
            onRefresh_card: tile.refresh_card()
            onArchive_card_clicked: tile.archive_card_clicked()
            onArchive_now_clicked: tile.archive_now_clicked()
            onUnarchive_clicked: tile.unarchive_clicked()
            onEntry_done: tile.take_context_menu()
        }
    }
}
