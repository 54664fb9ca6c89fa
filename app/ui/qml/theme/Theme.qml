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
    readonly property int add_product_button_height: 32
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
