import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Parvelo.Core as Core

// The root window. It binds to the C++ facade handed in as `shell` (the
// program's MainWindow) and raises the facade's callbacks; it holds no
// program logic of its own.
Window {
    id: root

    required property Core.MainWindow shell

    objectName: "main_window"
    title: "Parvelo"
    width: Theme.window_width
    height: Theme.window_height
    minimumWidth: Theme.window_width
    maximumWidth: Theme.window_width
    minimumHeight: Theme.window_height
    maximumHeight: Theme.window_height

    // Only the corners behind the base panel show the palette's background.
    readonly property bool dark_mode: system_palette.window.hslLightness < 0.5
    color: dark_mode ? Theme.palette_background_dark : Theme.palette_background_light

    SystemPalette {
        id: system_palette
    }

    // An open dialog keeps the keys, whatever its buttons or the program
    // report; they come back here when the last one closes.
    function give_keys_to_handler() {
        if (root.shell.dialog_open)
            return
        search_box.release_focus()
        key_handler.forceActiveFocus()
    }

    Connections {
        target: root.shell
        function onKey_handler_focus_requested() { root.give_keys_to_handler() }
        function onSearch_focus_requested() {
            if (!root.shell.dialog_open)
                search_box.take_focus()
        }
        function onDialog_open_changed() {
            if (!root.shell.dialog_open)
                root.give_keys_to_handler()
        }
    }

    Component.onCompleted: key_handler.forceActiveFocus()

    Rectangle {
        id: base_panel
        objectName: "base_panel"
        x: 0
        y: 0
        width: Theme.window_width
        height: Theme.window_height
        color: Theme.base_panel
        radius: Theme.radius_panel
    }

    FocusScope {
        id: key_handler
        objectName: "key_handler"
        x: 0
        y: 0
        width: Theme.window_width
        height: Theme.window_height
        focus: true
        // While a dialog is open, Tab moves among the dialog's elements only.
        activeFocusOnTab: !root.shell.dialog_open

        Keys.onPressed: (event) => {
            const action = root.shell.classify_key(event.key, event.text, event.modifiers)
            if (action === Core.KeyAction.PassOn) {
                event.accepted = false
                return
            }
            // Home and End move the card list first, then raise their callbacks.
            if (action === Core.KeyAction.Home)
                card_grid.scroll_to_top()
            else if (action === Core.KeyAction.End)
                card_grid.scroll_to_end()
            event.accepted = true
            const search_before = root.shell.search_text
            root.shell.run_key_action(action, event.text)
            // A key that started, changed or cleared the search (a first
            // letter, Escape) shows the new results from their top.
            if (root.shell.search_text !== search_before)
                card_grid.scroll_to_top()
        }

        MainSearchBox {
            id: search_box
            width: Core.Geometry.search_box_width(root.shell.pending_edit_count)
            search_text: root.shell.search_text
            result_count: root.shell.result_count
            tab_stop: !root.shell.dialog_open
            // A new result set starts at its top, and so does the list a
            // cleared search gives back: the pass that made it has run by
            // then, before the frame that shows it.
            onSearch_box_edited: (text) => {
                root.shell.search_box_edited(text)
                card_grid.scroll_to_top()
            }
            onInput_focus_changed: (has_focus) => root.shell.search_has_focus = has_focus
        }

        Loader {
            objectName: "pending_edits_badge_slot"
            active: root.shell.pending_edit_count > 0
            sourceComponent: Component {
                PendingEditsBadge {
                    text: root.shell.pending_edits_text(root.shell.pending_edit_count)
                }
            }
        }

        // Status strip: settings button, connection dot and text.
        RowLayout {
            objectName: "status_strip"
            x: 4
            y: 2
            width: Theme.window_width
            height: Theme.strip_height
            spacing: Theme.header_spacing

            Loader {
                objectName: "settings_button_slot"
                active: root.shell.settings_button_visible
                visible: active
                Layout.preferredWidth: 52
                Layout.minimumWidth: 52
                Layout.maximumWidth: 52
                Layout.preferredHeight: Theme.strip_height
                Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                sourceComponent: Component {
                    SettingsButton {
                        onClicked: root.shell.open_settings()
                    }
                }
            }

            Item {
                Layout.preferredWidth: 8
                Layout.minimumWidth: 8
                Layout.maximumWidth: 8
                Layout.preferredHeight: Theme.strip_height
                Layout.alignment: Qt.AlignLeft | Qt.AlignTop

                Rectangle {
                    objectName: "connection_dot"
                    y: 5
                    width: 8
                    height: 8
                    radius: Theme.radius_dot
                    color: root.shell.connection_status_color(root.shell.connection_status)
                }
            }

            Text {
                objectName: "connection_text"
                Layout.preferredHeight: Theme.strip_height
                Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                text: root.shell.connection_status_text(root.shell.connection_status)
                textFormat: Text.PlainText
                color: Theme.muted_text
                font.pixelSize: Theme.font_caption
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Item {
                Layout.fillWidth: true
            }
        }

        // "Refresh all"
        Rectangle {
            objectName: "refresh_all_button"
            x: 1046
            y: 22
            width: 126
            height: Theme.header_height
            radius: Theme.radius_pill
            color: root.shell.refresh_all_busy ? Theme.accent_busy : Theme.accent

            Text {
                anchors.fill: parent
                text: root.shell.refresh_all_label
                textFormat: Text.PlainText
                color: Theme.title_text
                font.pixelSize: Theme.font_body
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: root.shell.refresh_all_busy ? Qt.ArrowCursor : Qt.PointingHandCursor
                onClicked: root.shell.refresh_all_button_clicked()
            }
        }

        // A click anywhere below the header that no later element takes gives
        // the keys back to the key handler.
        MouseArea {
            objectName: "content_click_area"
            x: 0
            y: 60
            width: Theme.window_width
            height: 700
            onClicked: root.give_keys_to_handler()
        }

        Loader {
            objectName: "breadcrumb_bar_slot"
            active: root.shell.group_cards_view
            sourceComponent: Component {
                BreadcrumbBar {
                    breadcrumb_label: root.shell.breadcrumb_label
                    selected_group_key: root.shell.selected_group_key
                    onBack_clicked: root.shell.breadcrumb_back()
                }
            }
        }

        // View area: card grid, product detail panel, recipient grid, products view.
        Rectangle {
            id: view_area
            objectName: "view_area"
            x: 60
            y: root.shell.group_cards_view ? 104 : 72
            width: 1128
            height: root.shell.group_cards_view ? 596 : 628
            color: Theme.view_area
            radius: Theme.radius_panel

            CardListViewport {
                id: card_grid
                shell: root.shell
                onEmpty_area_clicked: root.give_keys_to_handler()
            }

            Loader {
                objectName: "product_detail_panel_slot"
                // The panel sizes and places itself (x 802, y 6 of the view area).
                x: 798
                active: !root.shell.grid_view && root.shell.product_detail_open
                sourceComponent: Component {
                    ProductDetailPanel {
                        shell: root.shell
                    }
                }
            }

            Loader {
                objectName: "recipient_grid_slot"
                anchors.fill: parent
                active: root.shell.grid_view && root.shell.recipient_grid_view
                sourceComponent: Component {
                    RecipientGrid {
                        shell: root.shell
                    }
                }
            }

            Loader {
                objectName: "products_view_slot"
                anchors.fill: parent
                active: root.shell.grid_view && !root.shell.recipient_grid_view
                sourceComponent: Component {
                    ProductsView {
                        shell: root.shell
                    }
                }
            }

            Loader {
                objectName: "startup_problem_slot"
                active: root.shell.startup_problem !== ""
                sourceComponent: Component {
                    StartupProblemNotice {
                        text: root.shell.startup_problem
                        area_width: view_area.width
                        area_height: view_area.height
                    }
                }
            }
        }

        Loader {
            objectName: "archived_results_footer_slot"
            active: root.shell.archived_hidden_count >= 1 && !root.shell.show_archived
            sourceComponent: Component {
                ArchivedResultsFooter {
                    archived_hidden_count: root.shell.archived_hidden_count
                    onShow_archived_clicked: root.shell.show_archived_clicked()
                }
            }
        }

        StatusFilterBar {
            status_filters: root.shell.status_filters
            onChip_clicked: (chip_index) => root.shell.status_chip_clicked(chip_index)
        }

        ViewTabBar {
            x: 0
            y: 72
            current_tab: root.shell.current_tab
            tab_switch_flash: root.shell.tab_switch_flash
            onTab_clicked: (index) => root.shell.tab_clicked(index)
        }

        Loader {
            objectName: "status_toast_slot"
            // Above the dialogs and their backdrops: a failure told while a
            // dialog is open is read at full strength.
            z: 1
            active: root.shell.toast_visible
            sourceComponent: Component {
                StatusToast {
                    x: Core.Geometry.toast_x(root.shell.toast_has_undo, root.shell.toast_is_error)
                    width: Core.Geometry.toast_width(root.shell.toast_has_undo, root.shell.toast_is_error)
                    text: root.shell.toast_text
                    is_error: root.shell.toast_is_error
                    has_undo: root.shell.toast_has_undo
                    onUndo_clicked: root.shell.undo_clicked()
                }
            }
        }

        SettingsDialog {
            shell: root.shell
            onSave_settings: root.shell.settings_save_clicked()
            onCancel_settings: root.shell.settings_cancel_clicked()
            onSave_discord_token: root.shell.save_discord_token()
            onClear_discord_token: root.shell.clear_discord_token()
            onClear_shopify_token: root.shell.clear_shopify_token()
        }

        Item {
            objectName: "product_lookup_wrapper"
            x: 0
            y: 0
            width: Theme.window_width
            height: Theme.window_height
            visible: root.shell.lookup_open

            ProductLookupOverlay {
                x: 0
                y: 0
                width: Theme.window_width
                height: Theme.window_height
                shell: root.shell
                onClose_product_lookup: root.shell.lookup_overlay_closed()
                onLookup_search_changed: (text) => root.shell.lookup_search_changed(text)
                onLookup_pick_product: (product_id, name, image_url) =>
                    root.shell.lookup_overlay_picked(product_id, name, image_url)
                onLookup_create_product: (name, shopify_url) =>
                    root.shell.lookup_overlay_created(name, shopify_url)
            }
        }

        Loader {
            objectName: "add_product_dialog_slot"
            active: root.shell.add_product_open
            sourceComponent: Component {
                AddProductDialog {
                    shell: root.shell
                    box_width: Theme.add_product_box_width
                    box_height: Theme.add_product_box_height
                    onClose: root.shell.close_add_product()
                    onName_edited: (text) => root.shell.add_product_name_edited(text)
                    onUrl_edited: (text) => root.shell.add_product_url_edited(text)
                    onCreate: root.shell.create_product()
                    onInput_accepted: (text) => root.shell.add_product_input_accepted(text)
                }
            }
        }

        Loader {
            objectName: "add_to_card_dialog_slot"
            active: root.shell.add_to_card_open
            sourceComponent: Component {
                AddProductToCardDialog {
                    shell: root.shell
                    onClose: root.shell.close_add_to_card()
                    onAdd_product: (product_id, card_id) => root.shell.add_product_to_card(product_id, card_id)
                    onCreate_unit: (product_id, card_id) => root.shell.create_unit_for_card(product_id, card_id)
                    onAssign_unit: (serial_id, product_id, card_id) =>
                        root.shell.assign_unit_to_card(serial_id, product_id, card_id)
                }
            }
        }

        RecipientPickerOverlay {
            shell: root.shell
        }
    }
}
