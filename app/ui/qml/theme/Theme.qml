pragma Singleton
import QtQuick

// Every colour, size, radius and duration of the main window's own elements.
// The window has one fixed dark theme; only the background behind the base
// panel's corners follows the system palette (see MainWindow.qml).
QtObject {
    // Window
    readonly property int window_width: 1200
    readonly property int window_height: 760
    readonly property color palette_background_dark: "#1c1c1c"
    readonly property color palette_background_light: "#fafafa"

    // Surfaces
    readonly property color base_panel: "#1a1e2a"
    readonly property color view_area: "#12151f"
    readonly property color raised_surface: "#242838"
    readonly property color quiet_outline: "#3a4060"
    readonly property color accent: "#4a7cff"
    readonly property color accent_busy: "#3a5299"
    readonly property color transparent: "#00000000"
    // Window-owned overlays (picker, lookup) dim with alpha 0x66; the hosted
    // dialogs bring their own 0x80.
    readonly property color overlay_backdrop: "#66000000"
    readonly property color dialog_backdrop: "#80000000"

    // Text
    readonly property color primary_text: "#e0e4f0"
    readonly property color title_text: "#ffffff"
    readonly property color secondary_text: "#8a92a8"
    readonly property color muted_text: "#6b7590"

    // Connection dot
    readonly property color status_not_configured: "#666666"
    readonly property color status_connecting: "#f0c040"
    readonly property color status_connected: "#4caf50"
    readonly property color status_disconnected: "#e05050"

    // View tabs
    readonly property color tab_active: "#252a3a"
    readonly property color tab_flash: "#3a5a9f"
    readonly property color tooltip_background: "#2d3348"

    // Settings button, breadcrumb back button, pending-edits badge
    readonly property color small_button_rest: "#1e2235"
    readonly property color small_button_hover: "#2d3348"
    readonly property color small_button_text_hover: "#c0c8da"
    readonly property color badge_text: "#f0a030"

    // Start-up problem notice (a missing or unreadable database or settings file)
    readonly property int startup_notice_width: 760
    readonly property int startup_notice_padding: 20
    readonly property int startup_notice_border: 1
    readonly property int startup_notice_line_spacing: 6

    // Status toast
    readonly property color toast_error: "#ccf0a030"
    readonly property color toast_normal: "#e04a7cff"
    readonly property color undo_background: "#30ffffff"
    readonly property color toast_text: "#ffffff"

    // Settings dialog
    readonly property int settings_panel_width: 480
    readonly property int settings_panel_height: 580
    readonly property int settings_content_width: 432
    readonly property int settings_margin: 24
    readonly property int settings_field_height: 36
    readonly property int settings_button_height: 28
    readonly property color input_box: "#1a1e2a"
    readonly property color accent_hover: "#3a6aee"
    readonly property color plain_button_hover: "#2d3348"
    readonly property color discard_rest: "#2a3050"
    readonly property color light_button_text: "#c0c8da"
    readonly property color error_text: "#e05050"
    readonly property color armed_fill: "#3a1a1a"
    readonly property color configured_text: "#4caf50"
    readonly property color text_selection: "#0078d4"
    readonly property int radius_input: 6
    readonly property int weight_bold: 700

    // Fonts (the family is the toolkit's default everywhere)
    readonly property int font_small: 11
    readonly property int font_caption: 12
    readonly property int font_body: 13
    readonly property int font_title: 18
    readonly property int weight_title: 600
    readonly property int weight_tab: 700

    // Corner radii
    readonly property int radius_dot: 4
    readonly property int radius_panel: 8
    readonly property int radius_lookup: 12
    readonly property int radius_picker_close: 12
    readonly property int radius_lookup_close: 14
    readonly property int radius_pill: 16
    readonly property int radius_tooltip: 4
    readonly property int radius_back_button: 4
    readonly property int radius_settings_button: 9
    readonly property int radius_undo: 11

    // Standard sizes
    readonly property int header_height: 32
    readonly property int strip_height: 18
    readonly property int tab_width: 48
    readonly property int tab_height: 40
    readonly property int tab_pitch: 44
    readonly property int picker_close_size: 24
    readonly property int lookup_close_size: 28
    readonly property int back_button_size: 28
    readonly property int chip_height: 26
    readonly property int chip_row_height: 36
    readonly property int tile_height: 196
    readonly property int tile_pitch: 208
    readonly property int toast_height: 32
    readonly property int toast_y: 668
    readonly property int undo_row_padding_x: 12
    readonly property int undo_row_padding_y: 4
    readonly property int undo_row_spacing: 8
    readonly property int undo_row_text_height: 24
    readonly property int undo_button_width: 46
    readonly property int undo_button_height: 22

    // Spacing
    readonly property int header_spacing: 8
    readonly property int box_padding: 12
    readonly property int dialog_padding: 16
    readonly property int chip_spacing: 6

    // Motion: the tab background is the only animated change.
    readonly property int tab_animation_ms: 300

    // Recipients: picker body, new-recipient form, recipient grid and tiles
    readonly property int picker_body_width: 368
    readonly property int picker_body_spacing: 8
    readonly property int picker_search_height: 32
    readonly property int picker_text_inset: 8
    readonly property int picker_row_height: 36
    readonly property int picker_no_match_height: 40
    readonly property int picker_create_spacing: 6
    readonly property int picker_form_spacing: 12
    readonly property int picker_button_height: 32
    readonly property int radius_picker_box: 4
    readonly property color picker_row_hover: "#2d3348"
    readonly property color picker_back_rest: "#2d3348"
    readonly property color picker_back_hover: "#3a4060"
    readonly property color picker_create_disabled: "#3a5299"
    readonly property int recipient_grid_width: 1128
    readonly property int recipient_grid_height: 628
    readonly property int recipient_grid_height_grouped: 596
    readonly property int recipient_grid_columns: 5
    readonly property int recipient_grid_margin: 12
    readonly property int recipient_row_pitch: 48
    // Rows of tiles a grid makes above and below its view, ready to scroll in.
    readonly property int grid_spare_rows: 2
    readonly property int recipient_no_match_height: 60
    readonly property int recipient_tile_height: 36
    readonly property int recipient_text_x: 36
    readonly property int recipient_title_y: 4
    readonly property int recipient_subtitle_y: 20
    readonly property int recipient_heading_x: 4
    readonly property int recipient_heading_y: -30
    readonly property int recipient_heading_height: 18
    readonly property int recipient_badge_inset: 6
    readonly property int recipient_badge_size: 24
    readonly property int radius_recipient_tile: 6
    readonly property int radius_recipient_badge: 12
    readonly property real recipient_dimmed_opacity: 0.5
    readonly property color recipient_tile_hover: "#2d3348"
    readonly property color recipient_badge: "#2a3560"
    readonly property color recipient_initial: "#7ea8ff"
    // ---- Card tile (card_row/) ----------------------------------------------
    readonly property color card_surface: "#242838"
    readonly property color card_dark: "#1a1e2a"
    readonly property color card_raised: "#2d3348"
    readonly property color card_hover: "#3a4060"
    readonly property color card_border: "#4a5578"
    readonly property color card_border_hover: "#8a92a8"
    readonly property color card_link: "#7ea8ff"
    readonly property color card_warning: "#f0a030"
    readonly property color card_danger: "#ef5350"
    readonly property color card_shop_text: "#c0c8da"
    readonly property color card_busy_text: "#555555"
    readonly property color card_button_text: "#ffffff"
    readonly property color card_status_pill: "#2a3560"
    readonly property color card_avatar_circle: "#2a3560"
    readonly property color card_unassigned_ring: "#1a1e2a"
    readonly property color card_unassigned_circle: "#3a2a10"
    readonly property color card_more_failed: "#4a2810"
    readonly property color card_more_failed_hover: "#5a3818"
    readonly property color card_add_hover: "#1a3a1a"
    readonly property color card_add_text: "#4caf50"
    readonly property color card_stale_fill: "#3a2a00"
    readonly property color card_retry_fill: "#3a1a1a"
    readonly property color card_remove_rest: "#dd2d3348"
    readonly property color card_remove_hover: "#3a1a1a"
    // Product chip tiles by colour index; any index past the list takes the last.
    readonly property var card_chip_palette: ["#2a3560", "#3a2a50", "#2a4a3a", "#4a3a2a",
                                              "#2a3a4a", "#4a2a3a", "#3a4a2a", "#2a4a4a"]
    readonly property int card_radius: 10
    readonly property int card_pad_x: 12
    readonly property int card_pad_top: 8
    readonly property int card_spacing: 4
    readonly property int card_header_touch_height: 38
    readonly property int card_line_height: 30
    readonly property int card_status_height: 22
    readonly property int card_status_pill_width: 90
    readonly property int card_summary_height: 16
    readonly property int card_chip_row_height: 40
    readonly property int card_note_height: 20
    readonly property int card_editor_height: 38
    readonly property int card_button_size: 20
    readonly property int card_info_right: 54
    readonly property int card_more_right: 30
    readonly property int card_avatar_ring: 30
    readonly property int card_avatar_size: 26
    readonly property int card_name_inset: 112
    readonly property int card_chip_size: 36
    readonly property int card_caption_inset: 28
    readonly property int card_chip_pitch: 42
    readonly property int card_chip_radius: 6
    readonly property int card_remove_size: 18
    readonly property int card_status_chip_height: 18
    readonly property int card_stale_width: 50
    readonly property int card_stale_right: 64
    readonly property int card_stale_y: 40
    readonly property int card_retry_width: 66
    readonly property int card_retry_right: 82
    readonly property int card_retry_y: 36
    readonly property int card_status_chip_gap: 4
    readonly property int card_badge_y: 42
    readonly property int card_badge_height: 22
    readonly property int card_badge_pad: 6
    readonly property int card_editor_input_height: 18
    readonly property int card_editor_save_width: 40
    readonly property int card_editor_cancel_width: 46
    readonly property int card_editor_button_height: 16
    readonly property int card_menu_width: 160
    readonly property int card_menu_right: 170
    readonly property int card_menu_y: 34
    readonly property int card_menu_pad: 4
    readonly property int card_menu_radius: 6
    readonly property int card_menu_entry_height: 28
    readonly property int card_menu_separator_height: 11
    readonly property int card_menu_label_x: 10
    readonly property int card_confirmation_ms: 2000
    // Card list companions: status chips, result count, empty states, archived footer
    readonly property color chip_rest: "#2d3348"
    readonly property color chip_selected_text: "#ffffff"
    readonly property color chip_rest_text: "#8a92a8"
    readonly property int chip_radius: 13
    readonly property int chip_caption_padding: 20
    readonly property int chip_y: 5
    readonly property int chip_bar_inset: 8
    readonly property int result_count_width: 80
    readonly property int search_placeholder_x: 40
    readonly property int search_placeholder_inset: 52
    readonly property color empty_state_text: "#6b7590"
    readonly property int empty_state_height: 628
    readonly property int empty_state_group_height: 596
    readonly property int empty_search_height: 60
    readonly property int footer_x: 60
    readonly property int footer_y: 664
    readonly property int footer_width: 1128
    readonly property int footer_height: 28
    readonly property int footer_row_top: 6
    readonly property int footer_text_height: 22
    readonly property int footer_button_width: 44
    readonly property int footer_button_height: 20
    readonly property int footer_button_radius: 10
    readonly property color footer_button_rest: "#2d3348"
    readonly property color footer_button_hover: "#3d5bcc"
    readonly property color footer_button_text: "#4a7cff"
    // Products screen: products view, product tiles, product detail panel, serial units
    readonly property int products_view_width: 1128
    readonly property int products_bar_height: 44
    readonly property int product_grid_margin: 12
    readonly property int product_tile_height: 80
    readonly property int product_tile_pitch: 92
    readonly property int product_tile_radius: 6
    readonly property int product_tile_padding: 8
    readonly property int product_image_cell: 48
    readonly property int product_image_radius: 4
    readonly property int product_button_radius: 4
    readonly property int add_product_button_width: 100
    readonly property int add_product_button_height: 32
    readonly property color product_tile_hover: "#2d3348"
    readonly property color product_heading: "#c0c8da"
    readonly property int product_panel_x: 4
    readonly property int product_panel_y: 6
    readonly property int product_panel_width: 320
    readonly property int product_panel_radius: 6
    readonly property int product_panel_margin: 12
    readonly property int product_panel_spacing: 8
    readonly property int product_picture_size: 64
    readonly property color product_picture_hover: "#2a3050"
    readonly property int unit_badge_size: 20
    readonly property int unit_badge_inset: 2
    readonly property int product_link_height: 18
    readonly property int unit_add_button_size: 24
    readonly property int unit_row_height: 40
    readonly property int unit_entry_height: 36
    readonly property int unit_row_radius: 4
    readonly property color unit_row_selected: "#2a3050"
    readonly property color unit_row_hover: "#2d3348"
    readonly property int unit_selection_bar_width: 3
    readonly property int unit_selection_bar_radius: 2
    readonly property real unit_add_busy_opacity: 0.4
    readonly property int archive_product_height: 36
    readonly property int archive_product_bottom: 48
    readonly property color archive_product: "#c0a060"
    readonly property color archive_product_hover: "#3a2a1a"
    readonly property real dimmed_opacity: 0.5
    // Recipient detail panel (the popup a card row opens, its parts and the
    // Vision Rx rows)
    readonly property int detail_panel_width: 280
    readonly property int detail_panel_x: 0
    readonly property int detail_panel_y: 200
    readonly property int detail_window_margin: 8
    // The top of the window's content, under the search bar and the buttons beside it.
    readonly property int detail_window_top: 60
    readonly property int detail_padding: 16
    readonly property int detail_spacing: 12
    readonly property int detail_button_row_height: 32
    readonly property int detail_button_spacing: 8
    readonly property int detail_save_width: 44
    readonly property int detail_discard_width: 56
    readonly property int detail_action_height: 22
    readonly property int detail_close_width: 48
    readonly property int detail_close_height: 24
    readonly property int detail_row_height: 20
    readonly property int detail_option_height: 24
    readonly property int detail_option_spacing: 2
    readonly property int detail_option_padding: 8
    readonly property int detail_cell_height: 26
    readonly property int detail_cell_inset_x: 6
    readonly property int detail_cell_inset_y: 4
    readonly property int detail_cell_input_height: 18
    readonly property int detail_copy_height: 24
    readonly property int detail_copy_padding: 4
    readonly property int detail_eye_label_width: 24
    readonly property int detail_inline_spacing: 4
    readonly property int detail_field_spacing: 6
    readonly property int detail_activity_spacing: 2
    readonly property int detail_slot_spacing: 4
    readonly property int radius_detail_button: 4
    readonly property int weight_detail_heading: 600
    readonly property color detail_body: "#2d3348"
    readonly property color detail_border: "#4a5578"
    readonly property color detail_heading_text: "#e0e4f0"
    readonly property color detail_value_text: "#8a92a8"
    readonly property color detail_changed_text: "#4a7cff"
    readonly property color detail_selected_text: "#ffffff"
    readonly property color detail_row_hover: "#3a4060"
    readonly property color detail_save_rest: "#4a7cff"
    readonly property color detail_save_hover: "#3a5aff"
    readonly property color detail_save_idle_text: "#6b7590"
    readonly property color detail_close_text: "#4a7cff"
    readonly property color detail_close_hover: "#3a6aee"
    readonly property color detail_confirm_text: "#4caf50"
    readonly property color detail_pencil_hover: "#c0c8da"
    readonly property color detail_cell_background: "#1a1e2a"
    readonly property color detail_cell_border: "#4a7cff"
    readonly property color detail_cell_text: "#e0e4f0"
    readonly property color detail_cell_selection: "#0078d4"
    // Product dialogs (lookup overlay, new-product form, Add Product, Add Product to Card)
    readonly property int lookup_panel_width: 480
    readonly property int lookup_panel_height: 520
    readonly property int lookup_body_y: 76
    readonly property int lookup_body_height: 444
    readonly property int lookup_content_width: 432
    readonly property int lookup_field_height: 36
    readonly property int lookup_input_inset: 10
    readonly property int lookup_area_height: 384
    readonly property int lookup_row_height: 40
    readonly property int lookup_row_pitch: 44
    readonly property int lookup_marker_size: 32
    readonly property int lookup_image_marker_size: 36
    readonly property int radius_row: 4
    readonly property int font_plus: 18
    readonly property int new_product_create_width: 80
    readonly property int new_product_back_width: 64
    readonly property int new_product_button_height: 32
    readonly property color row_hover: "#2d3348"
    readonly property color choice_hover: "#2a3050"
    readonly property color add_to_card_box: "#2a3050"
    readonly property int add_product_box_width: 400
    readonly property int add_product_box_height: 380
    readonly property int add_product_field_height: 32
    readonly property int add_product_input_inset: 8
    readonly property int add_product_discard_width: 80
    readonly property int add_product_add_width: 110
    readonly property int add_product_choice_height: 28
    readonly property int add_product_choice_max: 140
    readonly property int add_to_card_box_width: 420
    readonly property int add_to_card_box_height: 480
    readonly property int add_to_card_header_height: 32
    readonly property int add_to_card_button_size: 24
    readonly property int add_to_card_unit_height: 28
    readonly property int add_to_card_unit_indent: 16
    readonly property int add_to_card_group_gap: 4
}
