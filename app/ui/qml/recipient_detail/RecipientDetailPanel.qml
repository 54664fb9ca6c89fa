import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The recipient of one card, over the card list: purpose, e-mail, Discord
// user name, products on hand, last activity, last status update and Vision
// Rx, with Save, Discard and Close under them.
//
// The panel keeps no card data: it reads the record, the drafts and the flags
// through `card_row` (a gone card row reads as the empty record), writes
// drafts and flags through the store of the card row, one typed setter per
// field, and raises its saves. Each
// edited field is also measured against its opened value in the row state:
// what the record held when the panel opened, then what was last saved from
// it. So Save sends only what the user changed (a value a sync brought in
// while the panel was open is neither shown as an edit nor sent back with
// the old text), a saved value can be set back and saved again, and a save
// the application could not make (it puts the opened value back) is offered
// again. "Saved" and "Copied!" follow the card row's flags, which the
// handlers set once the write or the copy succeeded.
Popup {
    id: panel

    property Item card_row: null

    readonly property bool linked: card_row !== null
    readonly property var record: linked && card_row.card ? card_row.card : ({})
    readonly property var row_state: linked && card_row.row_state ? card_row.row_state : ({})
    readonly property var purpose_options: linked && card_row.purpose_options ? card_row.purpose_options : []

    // The edited fields in the order Save raises them. Each reads its draft,
    // opened value and editing flag from the row state and writes them
    // through the store's setter of that field.
    readonly property var edited_fields: [
        { stored: "vision_rx_od", save: "save_rx_od",
          draft: state => state.rx_od_draft, opened: state => state.rx_od_opened,
          editing: state => state.editing_rx_od,
          write_draft: (states, id, text) => states.set_rx_od_draft(id, text),
          write_opened: (states, id, text) => states.set_rx_od_opened(id, text),
          write_editing: (states, id, on) => states.set_editing_rx_od(id, on) },
        { stored: "vision_rx_os", save: "save_rx_os",
          draft: state => state.rx_os_draft, opened: state => state.rx_os_opened,
          editing: state => state.editing_rx_os,
          write_draft: (states, id, text) => states.set_rx_os_draft(id, text),
          write_opened: (states, id, text) => states.set_rx_os_opened(id, text),
          write_editing: (states, id, on) => states.set_editing_rx_os(id, on) },
        { stored: "purpose", save: "save_purpose",
          draft: state => state.purpose_draft, opened: state => state.purpose_opened,
          editing: state => state.editing_purpose,
          write_draft: (states, id, text) => states.set_purpose_draft(id, text),
          write_opened: (states, id, text) => states.set_purpose_opened(id, text),
          write_editing: (states, id, on) => states.set_editing_purpose(id, on) },
        { stored: "discord_username", save: "save_discord_username",
          draft: state => state.discord_username_draft, opened: state => state.discord_username_opened,
          editing: state => state.editing_discord_username,
          write_draft: (states, id, text) => states.set_discord_username_draft(id, text),
          write_opened: (states, id, text) => states.set_discord_username_opened(id, text),
          write_editing: (states, id, on) => states.set_editing_discord_username(id, on) }
    ]
    readonly property var rx_od: edited_fields[0]
    readonly property var rx_os: edited_fields[1]
    readonly property var purpose: edited_fields[2]
    readonly property var discord: edited_fields[3]

    readonly property bool has_changes: {
        for (const field of edited_fields) {
            if (user_changed(field)) return true
        }
        return false
    }

    function record_text(name) {
        const value = record[name]
        return value === undefined || value === null ? "" : String(value)
    }
    function record_list(name) {
        const value = record[name]
        return value ? value : []
    }
    function state_text(read) {
        const value = read(row_state)
        return value === undefined || value === null ? "" : String(value)
    }
    function state_flag(read) {
        return read(row_state) === true
    }
    function write_field(write, value) {
        if (card_row !== null) card_row.write_state(states => write(states, card_row.card_id, value))
    }
    function set_editing(field, on) {
        write_field(field.write_editing, on)
    }
    function set_draft(field, text) {
        write_field(field.write_draft, text)
    }
    // The card row's opener writes it with the drafts.
    function opened_text(field) {
        const value = field.opened(row_state)
        return value === undefined || value === null ? record_text(field.stored) : String(value)
    }
    // A draft the user changed: it differs from the record now and from the
    // field's opened value.
    function user_changed(field) {
        const draft = state_text(field.draft)
        return draft !== record_text(field.stored) && draft !== opened_text(field)
    }
    function clear_editing() {
        for (const field of edited_fields) set_editing(field, false)
    }
    // The saved text becomes the opened value first: the handler puts the
    // old one back when it cannot save.
    function raise_save(field) {
        if (card_row === null) return
        const draft = state_text(field.draft)
        write_field(field.write_opened, draft)
        if (field.save === "save_rx_od") card_row.save_rx_od(draft)
        else if (field.save === "save_rx_os") card_row.save_rx_os(draft)
        else if (field.save === "save_purpose") card_row.save_purpose(draft)
        else card_row.save_discord_username(draft)
    }

    // Onto the panel's own key handler, away from an editor that is going away.
    function focus_panel() {
        key_handler.forceActiveFocus()
    }
    // Each field is checked again after the save before it, which may have
    // written its value into the record already.
    function save() {
        for (const field of edited_fields) {
            if (user_changed(field)) raise_save(field)
        }
        clear_editing()
        focus_panel()
    }
    function discard() {
        for (const field of edited_fields) set_draft(field, record_text(field.stored))
        clear_editing()
    }
    function close_panel() {
        clear_editing()
        if (card_row !== null) card_row.close_recipient_details()
    }
    // Starts editing a value in place. A draft the user has not changed
    // starts again from the record, which a sync may have changed meanwhile;
    // the Discord user name always does.
    function start_edit(field) {
        if (card_row === null) return
        if (field === discord || !user_changed(field)) set_draft(field, record_text(field.stored))
        set_editing(field, true)
    }
    function commit_cell(field) {
        set_editing(field, false)
        if (user_changed(field)) raise_save(field)
        focus_panel()
    }
    function cancel_cell(field) {
        set_editing(field, false)
        set_draft(field, record_text(field.stored))
        focus_panel()
    }

    component DetailHeading: Text {
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_body
        font.weight: Theme.weight_detail_heading
        color: Theme.detail_heading_text
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component DetailValue: Text {
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_caption
        color: Theme.detail_value_text
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // One eye's slot: its row, or its editor while the eye is edited.
    component DetailRxSlot: ColumnLayout {
        id: slot
        property string label: ""
        property var field: ({})
        // Inline components do not see the file's ids: the panel comes in here.
        property var detail: null
        spacing: Theme.detail_slot_spacing

        Loader {
            active: slot.detail !== null && !slot.detail.state_flag(slot.field.editing)
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.detail_row_height
            sourceComponent: Component {
                VisionRxEyeRow {
                    label: slot.label
                    draft: slot.detail.state_text(slot.field.draft)
                    stored: slot.detail.record_text(slot.field.stored)
                    changed: slot.detail.user_changed(slot.field)
                    onEdit_requested: slot.detail.start_edit(slot.field)
                }
            }
        }
        Loader {
            active: slot.detail !== null && slot.detail.state_flag(slot.field.editing)
            visible: active
            Layout.fillWidth: true
            sourceComponent: Component {
                EditableValueCell {
                    objectName: "detail_rx_" + slot.label.toLowerCase() + "_cell"
                    value: slot.detail.state_text(slot.field.draft)
                    onValue_edited: text => slot.detail.set_draft(slot.field, text)
                    onCommitted: slot.detail.commit_cell(slot.field)
                    onCancelled: slot.detail.cancel_cell(slot.field)
                }
            }
        }
    }

    // The preferred height: the whole column over the button row.
    readonly property real natural_height: content_column.implicitHeight + 2 * Theme.detail_padding
                                           + Theme.detail_button_row_height
    // The most height the panel may take where it was placed; the column
    // scrolls above the button row beyond it.
    property real room: Number.POSITIVE_INFINITY

    // Placed once as it opens, and kept there while it is open (a purpose
    // list opening or closing only changes its height): under its card row
    // when the whole column fits there, else above the card when it fits
    // there, else as low as the whole column fits between the window's
    // header (the search bar stays uncovered) and its bottom, over its own
    // card. Only a column taller than all of that scrolls above the buttons.
    function place() {
        const host = card_row !== null ? card_row : parent
        // The window's overlay covers the window: its size and coordinates are the window's.
        const win = Overlay.overlay
        if (host === null || win === null || parent === null) return
        const origin = host.mapToItem(win, 0, 0)
        const margin = Theme.detail_window_margin
        const highest = Math.min(Theme.detail_window_top, Math.max(margin, win.height - margin - natural_height))
        const lowest = win.height - margin
        const gap = Math.max(0, Theme.detail_panel_y - host.height)
        const below_top = origin.y + Theme.detail_panel_y
        const above_top = origin.y - gap - natural_height
        let top = below_top
        if (below_top + natural_height > lowest) {
            top = above_top >= highest ? above_top : Math.max(highest, lowest - natural_height)
        }
        const left = Math.max(margin, Math.min(origin.x + Theme.detail_panel_x, win.width - margin - width))
        const at = parent.mapFromItem(win, left, top)
        x = at.x
        y = at.y
        const least = Theme.detail_button_row_height + 2 * Theme.detail_padding
        room = Math.max(least, lowest - top)
    }
    // Its parts reach their sizes just after it opens: it follows them until
    // the first edit of the card row's state (a list opened, a value typed,
    // a save), and from then on stays where it is.
    property bool place_kept: false
    onAboutToShow: place()
    onOpened: place()
    onNatural_heightChanged: if (opened && !place_kept) place()
    onRow_stateChanged: if (opened) place_kept = true

    objectName: "recipient_detail_panel"
    x: Theme.detail_panel_x
    y: Theme.detail_panel_y
    width: Theme.detail_panel_width
    height: Math.min(natural_height, room)
    // The panel places itself; the toolkit's push into the window would move
    // it whenever its height changes.
    margins: -1
    padding: 0
    modal: false
    focus: true
    closePolicy: Popup.NoAutoClose

    background: Rectangle {
        objectName: "detail_body"
        color: Theme.detail_body
        border.width: 1
        border.color: Theme.detail_border
        radius: Theme.radius_panel
    }

    contentItem: FocusScope {
        id: key_scope
        objectName: "detail_key_scope"
        focus: true
        activeFocusOnTab: true

        Keys.onPressed: event => {
            if (event.text === "\u001b") {
                event.accepted = true
                if (panel.card_row !== null) panel.card_row.close_recipient_details()
            }
        }

        Item {
            id: key_handler
            objectName: "detail_key_handler"
            anchors.fill: parent
            focus: true
            activeFocusOnTab: true
        }

        MouseArea {
            anchors.fill: parent
            onPressed: mouse => {
                panel.focus_panel()
                mouse.accepted = false
            }
        }

        Flickable {
            id: content_area
            objectName: "detail_content"
            x: 0
            y: 0
            width: parent.width
            height: parent.height - Theme.detail_button_row_height
            contentWidth: width
            contentHeight: content_column.implicitHeight + 2 * Theme.detail_padding
            clip: true
            interactive: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: content_column
                x: Theme.detail_padding
                y: Theme.detail_padding
                width: content_area.width - 2 * Theme.detail_padding
                spacing: Theme.detail_spacing

                DetailHeading { text: "Purpose" }
                Loader {
                    active: !panel.state_flag(panel.purpose.editing)
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: Component {
                        AssignmentField {
                            draft: panel.state_text(panel.purpose.draft)
                            saved: panel.record_text(panel.purpose.stored)
                            changed: panel.user_changed(panel.purpose)
                            onOpen_requested: if (panel.card_row !== null) panel.set_editing(panel.purpose, true)
                        }
                    }
                }
                Loader {
                    active: panel.state_flag(panel.purpose.editing)
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: Component {
                        RecipientDetailList {
                            options: panel.purpose_options
                            draft: panel.state_text(panel.purpose.draft)
                            onOption_picked: name => {
                                panel.set_draft(panel.purpose, name)
                                panel.set_editing(panel.purpose, false)
                            }
                        }
                    }
                }

                DetailHeading { text: "Email" }
                DetailValue {
                    objectName: "detail_email"
                    text: panel.record_text("email") !== "" ? panel.record_text("email") : "\u2014"
                }

                DetailHeading { text: "Discord Username" }
                Loader {
                    active: !panel.state_flag(panel.discord.editing)
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.detail_row_height
                    sourceComponent: Component {
                        DiscordUsernameRow {
                            draft: panel.state_text(panel.discord.draft)
                            stored: panel.record_text(panel.discord.stored)
                            changed: panel.user_changed(panel.discord)
                            onEdit_requested: panel.start_edit(panel.discord)
                        }
                    }
                }
                Loader {
                    active: panel.state_flag(panel.discord.editing)
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: Component {
                        EditableValueCell {
                            objectName: "detail_discord_cell"
                            value: panel.state_text(panel.discord.draft)
                            onValue_edited: text => panel.set_draft(panel.discord, text)
                            onCommitted: panel.commit_cell(panel.discord)
                            onCancelled: panel.cancel_cell(panel.discord)
                        }
                    }
                }

                DetailHeading { text: "Products on Hand" }
                Loader {
                    active: panel.record_list("products_on_hand").length === 0
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: Component { NoneOnRecordLabel {} }
                }
                Repeater {
                    model: panel.record_list("products_on_hand")

                    RecipientDetailListRow {
                        required property var modelData
                        required property int index
                        product: modelData
                        row_index: index
                        Layout.fillWidth: true
                    }
                }

                DetailHeading { text: "Last Activity" }
                Loader {
                    active: panel.record_text("shipment_label") === ""
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: Component { NoneOnRecordLabelAlt {} }
                }
                Loader {
                    active: panel.record_text("shipment_label") !== ""
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: Component {
                        LastActivityBlock {
                            status: panel.record_text("shipment_label")
                            date: panel.record_text("shipped_date")
                            products: panel.record_list("product_names")
                        }
                    }
                }

                DetailHeading { text: "Last Status Update" }
                DetailValue {
                    objectName: "detail_status_update"
                    text: panel.record_text("last_status_update") !== "" ? panel.record_text("last_status_update")
                                                                          : "None on record"
                }

                DetailHeading { text: "Vision Rx" }
                DetailRxSlot {
                    label: "OD"
                    field: panel.rx_od
                    detail: panel
                    Layout.fillWidth: true
                }
                DetailRxSlot {
                    label: "OS"
                    field: panel.rx_os
                    detail: panel
                    Layout.fillWidth: true
                }
                // Both saved values, not the drafts: what Copy Rx copies.
                Loader {
                    active: panel.record_text("vision_rx_od") !== "" && panel.record_text("vision_rx_os") !== ""
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.detail_copy_height
                    sourceComponent: Component {
                        CopyRxButton {
                            copied: panel.row_state.rx_copied === true
                            onCopy_requested: if (panel.card_row !== null) panel.card_row.copy_rx()
                        }
                    }
                }
            }
        }

        Item {
            id: button_row
            objectName: "detail_button_row"
            x: 0
            y: content_area.height
            width: parent.width
            height: Theme.detail_button_row_height

            // Packed against the right edge; Discard keeps its place (and the
            // spacing on both sides) with no width while there is nothing to discard.
            Loader {
                id: saved_slot
                active: panel.row_state.detail_saved === true
                visible: active
                x: save_button.x - Theme.detail_button_spacing - width
                y: 0
                sourceComponent: Component { SavedIndicator {} }
            }

            Item {
                id: save_button
                objectName: "detail_save"
                x: discard_button.x - Theme.detail_button_spacing - width
                y: 0
                width: Theme.detail_save_width
                height: Theme.detail_action_height
                opacity: panel.has_changes ? 1.0 : 0.3

                Rectangle {
                    anchors.fill: parent
                    radius: Theme.radius_detail_button
                    border.width: 0
                    color: panel.has_changes ? (save_area.containsMouse ? Theme.detail_save_hover : Theme.detail_save_rest)
                                             : Theme.transparent

                    Text {
                        width: Theme.detail_save_width
                        height: Theme.detail_action_height
                        text: "Save"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.font_small
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: panel.has_changes ? Theme.detail_selected_text : Theme.detail_save_idle_text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    MouseArea {
                        id: save_area
                        anchors.fill: parent
                        enabled: panel.has_changes
                        hoverEnabled: true
                        cursorShape: panel.has_changes ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: panel.save()
                    }
                }
            }

            Rectangle {
                id: discard_button
                objectName: "detail_discard"
                x: close_button.x - Theme.detail_button_spacing - width
                y: 0
                width: panel.has_changes ? Theme.detail_discard_width : 0
                height: panel.has_changes ? Theme.detail_action_height : 0
                radius: Theme.radius_detail_button
                border.color: Theme.detail_border
                border.width: panel.has_changes ? 1 : 0
                color: discard_area.containsMouse ? Theme.detail_row_hover : Theme.transparent
                clip: true

                Text {
                    width: parent.width
                    height: parent.height
                    visible: panel.has_changes
                    Accessible.ignored: !panel.has_changes
                    text: "Discard"
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.font_small
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: Theme.detail_value_text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                MouseArea {
                    id: discard_area
                    anchors.fill: parent
                    enabled: panel.has_changes
                    hoverEnabled: true
                    cursorShape: panel.has_changes ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: panel.discard()
                }
            }

            MouseArea {
                id: close_button
                objectName: "detail_close"
                x: parent.width - Theme.detail_padding - width
                y: 0
                width: Theme.detail_close_width
                height: Theme.detail_close_height
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: panel.close_panel()

                Text {
                    anchors.centerIn: parent
                    text: "Close"
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.font_small
                    color: close_button.containsMouse ? Theme.detail_close_hover : Theme.detail_close_text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
