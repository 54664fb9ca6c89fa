#pragma once
/** The main window as the program sees it: the one facade between the
 * dashboard controller and the QML.
 *
 * Every public property of the window is a typed getter/setter pair here
 * (`get_` / `set_` + name); writing the value a property already holds
 * notifies nobody. Every callback has a registration (`on_` + name) that
 * keeps one handler, and a raise; a callback raised from inside its own
 * handler does nothing. Models are replaced whole with `set_` + name; the
 * list models apply a replacement as row updates, never as a reset, so a card
 * whose `card_id` stays keeps its QML row (drafts, timers, open popups).
 * `set_cards_row` replaces one row in place.
 *
 * Everything here belongs to the UI thread. Other threads reach the window
 * only through `poster()`; UI-thread code that must not keep the window alive
 * holds `weak_handle()`. The controller never touches QML objects: the QML
 * binds to the Qt properties below and raises the callbacks through the
 * invokable methods named exactly as the callbacks.
 */
#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/callback.h"
#include "app/ui/row_records.h"
#include "app/ui/ui_poster.h"

class QQmlEngine;
class QQuickWindow;
class QTimer;

namespace parvelo {

template <typename Row>
class RowModel;

class MainWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString search_text READ qml_search_text WRITE qml_set_search_text NOTIFY search_text_changed)
    Q_PROPERTY(bool search_has_focus READ qml_search_has_focus WRITE qml_set_search_has_focus NOTIFY search_has_focus_changed)
    Q_PROPERTY(bool search_focused READ qml_search_focused NOTIFY search_focused_changed)
    Q_PROPERTY(int current_tab READ qml_current_tab NOTIFY current_tab_changed)
    Q_PROPERTY(bool tab_switch_flash READ qml_tab_switch_flash NOTIFY tab_switch_flash_changed)
    Q_PROPERTY(int connection_status READ qml_connection_status NOTIFY connection_status_changed)
    Q_PROPERTY(bool refresh_all_busy READ qml_refresh_all_busy NOTIFY refresh_all_busy_changed)
    Q_PROPERTY(QString refresh_all_label READ qml_refresh_all_label NOTIFY refresh_all_label_changed)
    Q_PROPERTY(int pending_edit_count READ qml_pending_edit_count NOTIFY pending_edit_count_changed)
    Q_PROPERTY(bool settings_button_visible READ qml_settings_button_visible NOTIFY settings_button_visible_changed)
    Q_PROPERTY(QAbstractItemModel* cards READ qml_cards CONSTANT)
    Q_PROPERTY(QAbstractItemModel* status_filters READ qml_status_filters CONSTANT)
    Q_PROPERTY(QStringList purpose_options READ qml_purpose_options NOTIFY purpose_options_changed)
    Q_PROPERTY(int result_count READ qml_result_count NOTIFY result_count_changed)
    Q_PROPERTY(int archived_hidden_count READ qml_archived_hidden_count NOTIFY archived_hidden_count_changed)
    Q_PROPERTY(bool show_archived READ qml_show_archived NOTIFY show_archived_changed)
    Q_PROPERTY(bool grid_view READ qml_grid_view NOTIFY grid_view_changed)
    Q_PROPERTY(bool recipient_grid_view READ qml_recipient_grid_view NOTIFY recipient_grid_view_changed)
    Q_PROPERTY(bool group_cards_view READ qml_group_cards_view NOTIFY group_cards_view_changed)
    Q_PROPERTY(QString breadcrumb_label READ qml_breadcrumb_label NOTIFY breadcrumb_label_changed)
    Q_PROPERTY(QString selected_group_key READ qml_selected_group_key WRITE qml_set_selected_group_key NOTIFY selected_group_key_changed)
    Q_PROPERTY(int selected_group_index READ qml_selected_group_index WRITE qml_set_selected_group_index NOTIFY selected_group_index_changed)
    Q_PROPERTY(QAbstractItemModel* recipient_tiles READ qml_recipient_tiles CONSTANT)
    Q_PROPERTY(int recipient_tile_count READ qml_recipient_tile_count NOTIFY recipient_tile_count_changed)
    Q_PROPERTY(QAbstractItemModel* products READ qml_products CONSTANT)
    Q_PROPERTY(bool product_detail_open READ qml_product_detail_open NOTIFY product_detail_open_changed)
    Q_PROPERTY(QString product_detail_id READ qml_product_detail_id NOTIFY product_detail_id_changed)
    Q_PROPERTY(QString product_detail_name READ qml_product_detail_name NOTIFY product_detail_name_changed)
    Q_PROPERTY(bool product_detail_has_image READ qml_product_detail_has_image NOTIFY product_detail_has_image_changed)
    Q_PROPERTY(QVariantMap product_detail_image READ qml_product_detail_image NOTIFY product_detail_image_changed)
    Q_PROPERTY(QString product_detail_shopify_url READ qml_product_detail_shopify_url NOTIFY product_detail_shopify_url_changed)
    Q_PROPERTY(QString product_detail_issue_ref READ qml_product_detail_issue_ref NOTIFY product_detail_issue_ref_changed)
    Q_PROPERTY(QAbstractItemModel* product_detail_units READ qml_product_detail_units CONSTANT)
    Q_PROPERTY(bool unit_creation_pending READ qml_unit_creation_pending WRITE qml_set_unit_creation_pending NOTIFY unit_creation_pending_changed)
    Q_PROPERTY(bool product_image_busy READ qml_product_image_busy NOTIFY product_image_busy_changed)
    Q_PROPERTY(bool lookup_open READ qml_lookup_open NOTIFY lookup_open_changed)
    Q_PROPERTY(int lookup_card_index READ qml_lookup_card_index NOTIFY lookup_card_index_changed)
    Q_PROPERTY(QString lookup_card_id READ qml_lookup_card_id NOTIFY lookup_card_id_changed)
    Q_PROPERTY(QString lookup_search_text READ qml_lookup_search_text WRITE qml_set_lookup_search_text NOTIFY lookup_search_text_changed)
    Q_PROPERTY(QAbstractItemModel* lookup_products READ qml_lookup_products CONSTANT)
    Q_PROPERTY(bool lookup_create_open READ qml_lookup_create_open WRITE qml_set_lookup_create_open NOTIFY lookup_create_open_changed)
    Q_PROPERTY(int lookup_focus_request READ qml_lookup_focus_request NOTIFY lookup_focus_request_changed)
    Q_PROPERTY(bool lookup_fetching_image READ qml_lookup_fetching_image NOTIFY lookup_fetching_image_changed)
    Q_PROPERTY(QString lookup_image_url READ qml_lookup_image_url NOTIFY lookup_image_url_changed)
    Q_PROPERTY(bool add_product_open READ qml_add_product_open NOTIFY add_product_open_changed)
    Q_PROPERTY(QString add_product_name READ qml_add_product_name WRITE qml_set_add_product_name NOTIFY add_product_name_changed)
    Q_PROPERTY(QString add_product_url READ qml_add_product_url WRITE qml_set_add_product_url NOTIFY add_product_url_changed)
    Q_PROPERTY(QString add_product_error READ qml_add_product_error NOTIFY add_product_error_changed)
    Q_PROPERTY(bool add_product_choices_open READ qml_add_product_choices_open NOTIFY add_product_choices_open_changed)
    Q_PROPERTY(QAbstractItemModel* add_product_choices READ qml_add_product_choices CONSTANT)
    Q_PROPERTY(bool add_to_card_open READ qml_add_to_card_open NOTIFY add_to_card_open_changed)
    Q_PROPERTY(QAbstractItemModel* add_to_card_products READ qml_add_to_card_products CONSTANT)
    Q_PROPERTY(QString add_to_card_card_id READ qml_add_to_card_card_id NOTIFY add_to_card_card_id_changed)
    Q_PROPERTY(bool recipient_picker_open READ qml_recipient_picker_open WRITE qml_set_recipient_picker_open NOTIFY recipient_picker_open_changed)
    Q_PROPERTY(int picker_card_index READ qml_picker_card_index NOTIFY picker_card_index_changed)
    Q_PROPERTY(QString picker_card_name READ qml_picker_card_name NOTIFY picker_card_name_changed)
    Q_PROPERTY(QAbstractItemModel* picker_recipients READ qml_picker_recipients CONSTANT)
    Q_PROPERTY(QString picker_search_text READ qml_picker_search_text WRITE qml_set_picker_search_text NOTIFY picker_search_text_changed)
    Q_PROPERTY(bool picker_create_open READ qml_picker_create_open WRITE qml_set_picker_create_open NOTIFY picker_create_open_changed)
    Q_PROPERTY(QString picker_create_name READ qml_picker_create_name WRITE qml_set_picker_create_name NOTIFY picker_create_name_changed)
    Q_PROPERTY(bool settings_open READ qml_settings_open NOTIFY settings_open_changed)
    Q_PROPERTY(bool settings_saving READ qml_settings_saving NOTIFY settings_saving_changed)
    Q_PROPERTY(QString settings_store_slug READ qml_settings_store_slug WRITE qml_set_settings_store_slug NOTIFY settings_store_slug_changed)
    Q_PROPERTY(QString settings_project_url READ qml_settings_project_url WRITE qml_set_settings_project_url NOTIFY settings_project_url_changed)
    Q_PROPERTY(QString settings_message READ qml_settings_message NOTIFY settings_message_changed)
    Q_PROPERTY(bool shopify_token_configured READ qml_shopify_token_configured NOTIFY shopify_token_configured_changed)
    Q_PROPERTY(bool discord_token_configured READ qml_discord_token_configured NOTIFY discord_token_configured_changed)
    Q_PROPERTY(bool shopify_token_editing READ qml_shopify_token_editing WRITE qml_set_shopify_token_editing NOTIFY shopify_token_editing_changed)
    Q_PROPERTY(QString shopify_token_input READ qml_shopify_token_input WRITE qml_set_shopify_token_input NOTIFY shopify_token_input_changed)
    Q_PROPERTY(QString discord_token_input READ qml_discord_token_input WRITE qml_set_discord_token_input NOTIFY discord_token_input_changed)
    Q_PROPERTY(bool toast_visible READ qml_toast_visible WRITE qml_set_toast_visible NOTIFY toast_visible_changed)
    Q_PROPERTY(QString toast_text READ qml_toast_text NOTIFY toast_text_changed)
    Q_PROPERTY(bool toast_is_error READ qml_toast_is_error NOTIFY toast_is_error_changed)
    Q_PROPERTY(bool toast_has_undo READ qml_toast_has_undo NOTIFY toast_has_undo_changed)
    Q_PROPERTY(int card_list_width READ get_card_list_width NOTIFY card_list_width_changed)

public:
    /** Loads the QML module into `engine` and builds the window (not shown).
     *  `engine` must outlive the window. Needs a QGuiApplication; fails with the toolkit's error text when the
     *  window cannot be made, and start-up then ends the process. */
    [[nodiscard]] static std::expected<std::unique_ptr<MainWindow>, std::string> create(QQmlEngine& engine);

    /** A facade without a view: every property at its initial value, no
     *  handler registered. `create` uses it; tests use it bare. */
    MainWindow();
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    /** Shows the window, runs the event loop until it is closed, hides it. */
    [[nodiscard]] std::expected<void, std::string> run();

    /** Keyboard focus to the window's key handler, away from the search field. */
    void focus_key_handler();
    /** Keyboard focus to the search field, caret after its last character. */
    void focus_search();

    /** Null once the window is gone; for UI-thread code only. */
    [[nodiscard]] QPointer<MainWindow> weak_handle();
    /** The posting helper for other threads (see ui_poster.h). */
    [[nodiscard]] UiPoster poster() const;

    /** The Qt Quick window, null for a facade without a view. */
    [[nodiscard]] QQuickWindow* quick_window() const;

    /** Internal toast timeout (5000 ms); a plain toast hides itself after it. */
    void set_toast_timer_interval(int milliseconds);
    [[nodiscard]] int toast_timer_interval() const;
    [[nodiscard]] bool toast_timer_running() const;
    /** Milliseconds left before the window hides the toast; -1 when not running. */
    [[nodiscard]] int toast_timer_remaining_ms() const;

    // ---- Properties ---------------------------------------------------------

    // Header and keys
    [[nodiscard]] std::string get_search_text() const;
    void set_search_text(std::string value);
    [[nodiscard]] bool get_search_has_focus() const;
    [[nodiscard]] bool get_search_focused() const;
    void set_search_focused(bool value);
    [[nodiscard]] int get_current_tab() const;
    void set_current_tab(int value);
    [[nodiscard]] bool get_tab_switch_flash() const;
    void set_tab_switch_flash(bool value);
    [[nodiscard]] int get_connection_status() const;
    void set_connection_status(int value);
    [[nodiscard]] bool get_refresh_all_busy() const;
    void set_refresh_all_busy(bool value);
    [[nodiscard]] std::string get_refresh_all_label() const;
    void set_refresh_all_label(std::string value);
    [[nodiscard]] int get_pending_edit_count() const;
    void set_pending_edit_count(int value);
    [[nodiscard]] bool get_settings_button_visible() const;
    void set_settings_button_visible(bool value);

    // Card list and views
    [[nodiscard]] const std::vector<CardData>& get_cards() const;
    void set_cards(std::vector<CardData> rows);
    /** Replaces one row in place; an index past the end is ignored. */
    void set_cards_row(std::size_t index, CardData row);
    [[nodiscard]] const std::vector<StatusChipData>& get_status_filters() const;
    void set_status_filters(std::vector<StatusChipData> rows);
    [[nodiscard]] std::vector<std::string> get_purpose_options() const;
    void set_purpose_options(std::vector<std::string> value);
    [[nodiscard]] int get_result_count() const;
    void set_result_count(int value);
    [[nodiscard]] int get_archived_hidden_count() const;
    void set_archived_hidden_count(int value);
    [[nodiscard]] bool get_show_archived() const;
    void set_show_archived(bool value);
    [[nodiscard]] bool get_grid_view() const;
    void set_grid_view(bool value);
    [[nodiscard]] bool get_recipient_grid_view() const;
    void set_recipient_grid_view(bool value);
    [[nodiscard]] bool get_group_cards_view() const;
    void set_group_cards_view(bool value);
    [[nodiscard]] std::string get_breadcrumb_label() const;
    void set_breadcrumb_label(std::string value);
    [[nodiscard]] std::string get_selected_group_key() const;
    void set_selected_group_key(std::string value);
    [[nodiscard]] int get_selected_group_index() const;
    void set_selected_group_index(int value);
    [[nodiscard]] const std::vector<RecipientTileData>& get_recipient_tiles() const;
    void set_recipient_tiles(std::vector<RecipientTileData> rows);
    [[nodiscard]] int get_recipient_tile_count() const;
    void set_recipient_tile_count(int value);
    [[nodiscard]] const std::vector<ProductTileData>& get_products() const;
    void set_products(std::vector<ProductTileData> rows);

    // Product detail panel
    [[nodiscard]] bool get_product_detail_open() const;
    void set_product_detail_open(bool value);
    [[nodiscard]] std::string get_product_detail_id() const;
    void set_product_detail_id(std::string value);
    [[nodiscard]] std::string get_product_detail_name() const;
    void set_product_detail_name(std::string value);
    [[nodiscard]] bool get_product_detail_has_image() const;
    void set_product_detail_has_image(bool value);
    [[nodiscard]] UiImage get_product_detail_image() const;
    void set_product_detail_image(UiImage value);
    [[nodiscard]] std::string get_product_detail_shopify_url() const;
    void set_product_detail_shopify_url(std::string value);
    [[nodiscard]] std::string get_product_detail_issue_ref() const;
    void set_product_detail_issue_ref(std::string value);
    [[nodiscard]] const std::vector<SerialUnitData>& get_product_detail_units() const;
    void set_product_detail_units(std::vector<SerialUnitData> rows);
    [[nodiscard]] bool get_unit_creation_pending() const;
    void set_unit_creation_pending(bool value);
    [[nodiscard]] bool get_product_image_busy() const;
    void set_product_image_busy(bool value);

    // Product lookup overlay
    [[nodiscard]] bool get_lookup_open() const;
    void set_lookup_open(bool value);
    [[nodiscard]] int get_lookup_card_index() const;
    void set_lookup_card_index(int value);
    [[nodiscard]] std::string get_lookup_card_id() const;
    void set_lookup_card_id(std::string value);
    [[nodiscard]] std::string get_lookup_search_text() const;
    void set_lookup_search_text(std::string value);
    [[nodiscard]] const std::vector<ProductLookupData>& get_lookup_products() const;
    void set_lookup_products(std::vector<ProductLookupData> rows);
    [[nodiscard]] bool get_lookup_create_open() const;
    void set_lookup_create_open(bool value);
    [[nodiscard]] int get_lookup_focus_request() const;
    void set_lookup_focus_request(int value);
    [[nodiscard]] bool get_lookup_fetching_image() const;
    void set_lookup_fetching_image(bool value);
    [[nodiscard]] std::string get_lookup_image_url() const;
    void set_lookup_image_url(std::string value);

    // Add Product dialog
    [[nodiscard]] bool get_add_product_open() const;
    void set_add_product_open(bool value);
    [[nodiscard]] std::string get_add_product_name() const;
    void set_add_product_name(std::string value);
    [[nodiscard]] std::string get_add_product_url() const;
    void set_add_product_url(std::string value);
    [[nodiscard]] std::string get_add_product_error() const;
    void set_add_product_error(std::string value);
    [[nodiscard]] bool get_add_product_choices_open() const;
    void set_add_product_choices_open(bool value);
    [[nodiscard]] const std::vector<AddProductChoiceData>& get_add_product_choices() const;
    void set_add_product_choices(std::vector<AddProductChoiceData> rows);

    // Add Product to Card dialog
    [[nodiscard]] bool get_add_to_card_open() const;
    void set_add_to_card_open(bool value);
    [[nodiscard]] const std::vector<AddToCardProductData>& get_add_to_card_products() const;
    void set_add_to_card_products(std::vector<AddToCardProductData> rows);
    [[nodiscard]] std::string get_add_to_card_card_id() const;
    void set_add_to_card_card_id(std::string value);

    // Recipient picker
    [[nodiscard]] bool get_recipient_picker_open() const;
    void set_recipient_picker_open(bool value);
    [[nodiscard]] int get_picker_card_index() const;
    void set_picker_card_index(int value);
    [[nodiscard]] std::string get_picker_card_name() const;
    void set_picker_card_name(std::string value);
    [[nodiscard]] const std::vector<RecipientPickerData>& get_picker_recipients() const;
    void set_picker_recipients(std::vector<RecipientPickerData> rows);
    [[nodiscard]] std::string get_picker_search_text() const;
    void set_picker_search_text(std::string value);
    [[nodiscard]] bool get_picker_create_open() const;
    void set_picker_create_open(bool value);
    [[nodiscard]] std::string get_picker_create_name() const;
    void set_picker_create_name(std::string value);

    // Settings dialog
    [[nodiscard]] bool get_settings_open() const;
    void set_settings_open(bool value);
    [[nodiscard]] bool get_settings_saving() const;
    void set_settings_saving(bool value);
    [[nodiscard]] std::string get_settings_store_slug() const;
    void set_settings_store_slug(std::string value);
    [[nodiscard]] std::string get_settings_project_url() const;
    void set_settings_project_url(std::string value);
    [[nodiscard]] std::string get_settings_message() const;
    void set_settings_message(std::string value);
    [[nodiscard]] bool get_shopify_token_configured() const;
    void set_shopify_token_configured(bool value);
    [[nodiscard]] bool get_discord_token_configured() const;
    void set_discord_token_configured(bool value);
    [[nodiscard]] bool get_shopify_token_editing() const;
    void set_shopify_token_editing(bool value);
    [[nodiscard]] std::string get_shopify_token_input() const;
    void set_shopify_token_input(std::string value);
    [[nodiscard]] std::string get_discord_token_input() const;
    void set_discord_token_input(std::string value);

    // Status toast
    [[nodiscard]] bool get_toast_visible() const;
    void set_toast_visible(bool value);
    [[nodiscard]] std::string get_toast_text() const;
    void set_toast_text(std::string value);
    [[nodiscard]] bool get_toast_is_error() const;
    void set_toast_is_error(bool value);
    [[nodiscard]] bool get_toast_has_undo() const;
    void set_toast_has_undo(bool value);

    /** Bound, not set: 798 while the product detail panel shows beside the
     *  cards, else 1128. */
    [[nodiscard]] int get_card_list_width() const;

    // ---- Callbacks the program handles ---------------------------------------
    void on_assign_recipient(std::function<void(int, std::string)> handler);
    void raise_assign_recipient(int card_index, std::string recipient_key);
    void on_breadcrumb_back(std::function<void()> handler);
    void raise_breadcrumb_back();
    void on_open_product_lookup(std::function<void(int)> handler);
    void raise_open_product_lookup(int card_index);
    void on_archive_card_clicked(std::function<void(int)> handler);
    void raise_archive_card_clicked(int card_index);
    void on_archive_now_clicked(std::function<void(int)> handler);
    void raise_archive_now_clicked(int card_index);
    void on_submit_pending_text(std::function<void(int)> handler);
    void raise_submit_pending_text(int card_index);
    void on_copy_email(std::function<void(int)> handler);
    void raise_copy_email(int card_index);
    void on_copy_rx(std::function<void(int)> handler);
    void raise_copy_rx(int card_index);
    void on_open_discord_dm_clicked(std::function<void(int)> handler);
    void raise_open_discord_dm_clicked(int card_index);
    void on_view_customer(std::function<void(int)> handler);
    void raise_view_customer(int card_index);
    void on_view_order(std::function<void(int)> handler);
    void raise_view_order(int card_index);
    void on_refresh_card(std::function<void(int)> handler);
    void raise_refresh_card(int card_index);
    void on_toggle_card_details(std::function<void(int)> handler);
    void raise_toggle_card_details(int card_index);
    void on_remove_card_product(std::function<void(int, int)> handler);
    void raise_remove_card_product(int card_index, int product_index);
    void on_save_discord_username(std::function<void(int, std::string)> handler);
    void raise_save_discord_username(int card_index, std::string username);
    void on_save_card_note(std::function<void(int, std::string)> handler);
    void raise_save_card_note(int card_index, std::string text);
    void on_save_purpose(std::function<void(int, std::string)> handler);
    void raise_save_purpose(int card_index, std::string purpose);
    void on_save_rx_od(std::function<void(int, std::string)> handler);
    void raise_save_rx_od(int card_index, std::string value);
    void on_save_rx_os(std::function<void(int, std::string)> handler);
    void raise_save_rx_os(int card_index, std::string value);
    void on_recipient_details_opened(std::function<void(int)> handler);
    void raise_recipient_details_opened(int card_index);
    void on_unarchive_clicked(std::function<void(int)> handler);
    void raise_unarchive_clicked(int card_index);
    void on_type_to_search(std::function<void(std::string)> handler);
    void raise_type_to_search(std::string text);
    void on_status_chip_clicked(std::function<void(int)> handler);
    void raise_status_chip_clicked(int chip_index);
    void on_create_and_assign_recipient(std::function<void(int, std::string)> handler);
    void raise_create_and_assign_recipient(int card_index, std::string name);
    void on_clear_discord_token(std::function<void()> handler);
    void raise_clear_discord_token();
    void on_save_discord_token(std::function<void()> handler);
    void raise_save_discord_token();
    void on_end_key_pressed(std::function<void()> handler);
    void raise_end_key_pressed();
    void on_escape_pressed(std::function<void()> handler);
    void raise_escape_pressed();
    void on_home_key_pressed(std::function<void()> handler);
    void raise_home_key_pressed();
    void on_close_product_lookup(std::function<void()> handler);
    void raise_close_product_lookup();
    void on_lookup_create_product(std::function<void(std::string, int, std::string)> handler);
    void raise_lookup_create_product(std::string name, int card_index, std::string shopify_url);
    void on_lookup_pick_product(std::function<void(std::string, std::string, int, std::string)> handler);
    void raise_lookup_pick_product(std::string product_id, std::string name, int card_index, std::string image_url);
    void on_lookup_search_changed(std::function<void(std::string)> handler);
    void raise_lookup_search_changed(std::string text);
    void on_next_tab(std::function<void()> handler);
    void raise_next_tab();
    void on_previous_tab(std::function<void()> handler);
    void raise_previous_tab();
    void on_close_add_product(std::function<void()> handler);
    void raise_close_add_product();
    void on_add_product_name_edited(std::function<void(std::string)> handler);
    void raise_add_product_name_edited(std::string text);
    void on_add_product_url_edited(std::function<void(std::string)> handler);
    void raise_add_product_url_edited(std::string text);
    void on_create_product(std::function<void()> handler);
    void raise_create_product();
    void on_add_product_input_accepted(std::function<void(std::string)> handler);
    void raise_add_product_input_accepted(std::string text);
    void on_close_add_to_card(std::function<void()> handler);
    void raise_close_add_to_card();
    void on_create_unit_for_card(std::function<void(std::string, std::string)> handler);
    void raise_create_unit_for_card(std::string product_id, std::string card_id);
    void on_add_product_to_card(std::function<void(std::string, std::string)> handler);
    void raise_add_product_to_card(std::string product_id, std::string card_id);
    void on_assign_unit_to_card(std::function<void(std::string, std::string, std::string)> handler);
    void raise_assign_unit_to_card(std::string serial_id, std::string product_id, std::string card_id);
    void on_open_add_product(std::function<void()> handler);
    void raise_open_add_product();
    void on_add_unit_to_product(std::function<void(std::string, std::string)> handler);
    void raise_add_unit_to_product(std::string product_id, std::string serial);
    void on_archive_product(std::function<void(std::string)> handler);
    void raise_archive_product(std::string product_id);
    void on_upload_product_image_clicked(std::function<void(std::string)> handler);
    void raise_upload_product_image_clicked(std::string product_id);
    void on_open_product_issue(std::function<void(std::string)> handler);
    void raise_open_product_issue(std::string product_id);
    void on_open_product_page(std::function<void(std::string)> handler);
    void raise_open_product_page(std::string product_id);
    void on_show_product_cards(std::function<void(std::string, std::string)> handler);
    void raise_show_product_cards(std::string product_id, std::string serial_id);
    void on_open_recipient_picker(std::function<void(int)> handler);
    void raise_open_recipient_picker(int card_index);
    void on_recipient_search_changed(std::function<void(std::string)> handler);
    void raise_recipient_search_changed(std::string text);
    void on_refresh_all(std::function<void()> handler);
    void raise_refresh_all();
    void on_search_changed(std::function<void(std::string)> handler);
    void raise_search_changed(std::string text);
    void on_cancel_settings(std::function<void()> handler);
    void raise_cancel_settings();
    void on_open_settings(std::function<void()> handler);
    void raise_open_settings();
    void on_save_settings(std::function<void()> handler);
    void raise_save_settings();
    void on_clear_shopify_token(std::function<void()> handler);
    void raise_clear_shopify_token();
    void on_sync_cards_updated(std::function<void()> handler);
    void raise_sync_cards_updated();
    void on_tab_clicked(std::function<void(int)> handler);
    void raise_tab_clicked(int index);
    void on_group_tile_clicked(std::function<void(std::string)> handler);
    void raise_group_tile_clicked(std::string key);
    void on_undo_clicked(std::function<void()> handler);
    void raise_undo_clicked();
    void on_show_archived_clicked(std::function<void()> handler);
    void raise_show_archived_clicked();

    // ---- Raised by the QML (same names as the callbacks) ---------------------
    Q_INVOKABLE void assign_recipient(int card_index, const QString& recipient_key);
    Q_INVOKABLE void breadcrumb_back();
    Q_INVOKABLE void open_product_lookup(int card_index);
    Q_INVOKABLE void archive_card_clicked(int card_index);
    Q_INVOKABLE void archive_now_clicked(int card_index);
    Q_INVOKABLE void submit_pending_text(int card_index);
    Q_INVOKABLE void copy_email(int card_index);
    Q_INVOKABLE void copy_rx(int card_index);
    Q_INVOKABLE void open_discord_dm_clicked(int card_index);
    Q_INVOKABLE void view_customer(int card_index);
    Q_INVOKABLE void view_order(int card_index);
    Q_INVOKABLE void refresh_card(int card_index);
    Q_INVOKABLE void toggle_card_details(int card_index);
    Q_INVOKABLE void remove_card_product(int card_index, int product_index);
    Q_INVOKABLE void save_discord_username(int card_index, const QString& username);
    Q_INVOKABLE void save_card_note(int card_index, const QString& text);
    Q_INVOKABLE void save_purpose(int card_index, const QString& purpose);
    Q_INVOKABLE void save_rx_od(int card_index, const QString& value);
    Q_INVOKABLE void save_rx_os(int card_index, const QString& value);
    Q_INVOKABLE void recipient_details_opened(int card_index);
    Q_INVOKABLE void unarchive_clicked(int card_index);
    Q_INVOKABLE void type_to_search(const QString& text);
    Q_INVOKABLE void status_chip_clicked(int chip_index);
    Q_INVOKABLE void create_and_assign_recipient(int card_index, const QString& name);
    Q_INVOKABLE void clear_discord_token();
    Q_INVOKABLE void save_discord_token();
    Q_INVOKABLE void end_key_pressed();
    Q_INVOKABLE void escape_pressed();
    Q_INVOKABLE void home_key_pressed();
    Q_INVOKABLE void close_product_lookup();
    Q_INVOKABLE void lookup_create_product(const QString& name, int card_index, const QString& shopify_url);
    Q_INVOKABLE void lookup_pick_product(const QString& product_id, const QString& name, int card_index, const QString& image_url);
    Q_INVOKABLE void lookup_search_changed(const QString& text);
    Q_INVOKABLE void next_tab();
    Q_INVOKABLE void previous_tab();
    Q_INVOKABLE void close_add_product();
    Q_INVOKABLE void add_product_name_edited(const QString& text);
    Q_INVOKABLE void add_product_url_edited(const QString& text);
    Q_INVOKABLE void create_product();
    Q_INVOKABLE void add_product_input_accepted(const QString& text);
    Q_INVOKABLE void close_add_to_card();
    Q_INVOKABLE void create_unit_for_card(const QString& product_id, const QString& card_id);
    Q_INVOKABLE void add_product_to_card(const QString& product_id, const QString& card_id);
    Q_INVOKABLE void assign_unit_to_card(const QString& serial_id, const QString& product_id, const QString& card_id);
    Q_INVOKABLE void open_add_product();
    Q_INVOKABLE void add_unit_to_product(const QString& product_id, const QString& serial);
    Q_INVOKABLE void archive_product(const QString& product_id);
    Q_INVOKABLE void upload_product_image_clicked(const QString& product_id);
    Q_INVOKABLE void open_product_issue(const QString& product_id);
    Q_INVOKABLE void open_product_page(const QString& product_id);
    Q_INVOKABLE void show_product_cards(const QString& product_id, const QString& serial_id);
    Q_INVOKABLE void open_recipient_picker(int card_index);
    Q_INVOKABLE void recipient_search_changed(const QString& text);
    Q_INVOKABLE void refresh_all();
    Q_INVOKABLE void search_changed(const QString& text);
    Q_INVOKABLE void cancel_settings();
    Q_INVOKABLE void open_settings();
    Q_INVOKABLE void save_settings();
    Q_INVOKABLE void clear_shopify_token();
    Q_INVOKABLE void sync_cards_updated();
    Q_INVOKABLE void tab_clicked(int index);
    Q_INVOKABLE void group_tile_clicked(const QString& key);
    Q_INVOKABLE void undo_clicked();
    Q_INVOKABLE void show_archived_clicked();

    // ---- Callbacks the window handles itself ---------------------------------
    /** Closes the picker, then raises `assign_recipient` with the same values. */
    Q_INVOKABLE void recipient_row_clicked(int card_index, const QString& recipient_key);
    /** Closes the picker, then raises `create_and_assign_recipient`. */
    Q_INVOKABLE void create_recipient_submitted(int card_index, const QString& name);
    /** Raises `recipient_search_changed` with the same text. */
    Q_INVOKABLE void recipient_search_edited(const QString& text);
    /** Sets `recipient_picker_open` false. */
    Q_INVOKABLE void close_recipient_picker();

    // ---- Routes used by the QML ----------------------------------------------
    /** The user edited the search field: the property takes the text, then
     *  `search_changed` is raised with it. */
    Q_INVOKABLE void search_box_edited(const QString& text);
    /** Raises `refresh_all` unless `refresh_all_busy`. */
    Q_INVOKABLE void refresh_all_button_clicked();
    /** Settings dialog save/cancel: raise, then keys back to the key handler. */
    Q_INVOKABLE void settings_save_clicked();
    Q_INVOKABLE void settings_cancel_clicked();
    /** Product lookup overlay: close, pick and create. Pick and create add
     *  `lookup_card_index` as read now; all three give the keys back. */
    Q_INVOKABLE void lookup_overlay_closed();
    Q_INVOKABLE void lookup_overlay_picked(const QString& product_id, const QString& name, const QString& image_url);
    Q_INVOKABLE void lookup_overlay_created(const QString& name, const QString& shopify_url);
    /** Recipient picker backdrop, close button, Escape: empty the picker's
     *  texts, back to the list, then `close_recipient_picker`. */
    Q_INVOKABLE void picker_close_sequence();
    /** Key handler: classifies the key (a `KeyAction` value) ... */
    Q_INVOKABLE int classify_key(int key, const QString& text, int modifiers) const;
    /** ... and, after the QML has scrolled for Home/End, raises its callback. */
    Q_INVOKABLE void run_key_action(int action, const QString& text);
    /** Content y that shows the end of a card list `content_height` high. */
    Q_INVOKABLE double card_list_end_content_y(double content_height) const;
    Q_INVOKABLE int card_view_height() const;
    Q_INVOKABLE QString connection_status_text(int status) const;
    Q_INVOKABLE QString connection_status_color(int status) const;
    Q_INVOKABLE int toast_x(bool has_undo, bool is_error) const;
    Q_INVOKABLE int toast_width(bool has_undo, bool is_error) const;
    Q_INVOKABLE QString pending_edits_text(int count) const;
    Q_INVOKABLE int search_box_width(int pending_edit_count) const;
    Q_INVOKABLE QVariantMap card_tile_placement(int index, int list_width) const;
    Q_INVOKABLE int card_grid_content_height(int row_count) const;
    /** A `ViewArea` value. */
    Q_INVOKABLE int view_area(bool grid_view, bool recipient_grid_view, bool product_detail_open) const;

signals:
    void search_text_changed();
    void search_has_focus_changed();
    void search_focused_changed();
    void current_tab_changed();
    void tab_switch_flash_changed();
    void connection_status_changed();
    void refresh_all_busy_changed();
    void refresh_all_label_changed();
    void pending_edit_count_changed();
    void settings_button_visible_changed();
    void purpose_options_changed();
    void result_count_changed();
    void archived_hidden_count_changed();
    void show_archived_changed();
    void grid_view_changed();
    void recipient_grid_view_changed();
    void group_cards_view_changed();
    void breadcrumb_label_changed();
    void selected_group_key_changed();
    void selected_group_index_changed();
    void recipient_tile_count_changed();
    void product_detail_open_changed();
    void product_detail_id_changed();
    void product_detail_name_changed();
    void product_detail_has_image_changed();
    void product_detail_image_changed();
    void product_detail_shopify_url_changed();
    void product_detail_issue_ref_changed();
    void unit_creation_pending_changed();
    void product_image_busy_changed();
    void lookup_open_changed();
    void lookup_card_index_changed();
    void lookup_card_id_changed();
    void lookup_search_text_changed();
    void lookup_create_open_changed();
    void lookup_focus_request_changed();
    void lookup_fetching_image_changed();
    void lookup_image_url_changed();
    void add_product_open_changed();
    void add_product_name_changed();
    void add_product_url_changed();
    void add_product_error_changed();
    void add_product_choices_open_changed();
    void add_to_card_open_changed();
    void add_to_card_card_id_changed();
    void recipient_picker_open_changed();
    void picker_card_index_changed();
    void picker_card_name_changed();
    void picker_search_text_changed();
    void picker_create_open_changed();
    void picker_create_name_changed();
    void settings_open_changed();
    void settings_saving_changed();
    void settings_store_slug_changed();
    void settings_project_url_changed();
    void settings_message_changed();
    void shopify_token_configured_changed();
    void discord_token_configured_changed();
    void shopify_token_editing_changed();
    void shopify_token_input_changed();
    void discord_token_input_changed();
    void toast_visible_changed();
    void toast_text_changed();
    void toast_is_error_changed();
    void toast_has_undo_changed();
    void card_list_width_changed();
    /** Asks the QML to move the keyboard focus. */
    void key_handler_focus_requested();
    void search_focus_requested();

private:
    /** Stores `value` and emits `changed` when it differs from `field`; an equal value
     * notifies nobody. Says whether it changed, for setters that do more on a change. */
    template <typename T>
    bool update(T& field, T value, void (MainWindow::*changed)());

    void set_search_has_focus(bool value);
    void rearm_toast_timer();
    void toast_timed_out();

    [[nodiscard]] QString qml_search_text() const;
    void qml_set_search_text(const QString& value);
    [[nodiscard]] bool qml_search_has_focus() const;
    void qml_set_search_has_focus(bool value);
    [[nodiscard]] bool qml_search_focused() const;
    [[nodiscard]] int qml_current_tab() const;
    [[nodiscard]] bool qml_tab_switch_flash() const;
    [[nodiscard]] int qml_connection_status() const;
    [[nodiscard]] bool qml_refresh_all_busy() const;
    [[nodiscard]] QString qml_refresh_all_label() const;
    [[nodiscard]] int qml_pending_edit_count() const;
    [[nodiscard]] bool qml_settings_button_visible() const;
    [[nodiscard]] QAbstractItemModel* qml_cards() const;
    [[nodiscard]] QAbstractItemModel* qml_status_filters() const;
    [[nodiscard]] QStringList qml_purpose_options() const;
    [[nodiscard]] int qml_result_count() const;
    [[nodiscard]] int qml_archived_hidden_count() const;
    [[nodiscard]] bool qml_show_archived() const;
    [[nodiscard]] bool qml_grid_view() const;
    [[nodiscard]] bool qml_recipient_grid_view() const;
    [[nodiscard]] bool qml_group_cards_view() const;
    [[nodiscard]] QString qml_breadcrumb_label() const;
    [[nodiscard]] QString qml_selected_group_key() const;
    void qml_set_selected_group_key(const QString& value);
    [[nodiscard]] int qml_selected_group_index() const;
    void qml_set_selected_group_index(int value);
    [[nodiscard]] QAbstractItemModel* qml_recipient_tiles() const;
    [[nodiscard]] int qml_recipient_tile_count() const;
    [[nodiscard]] QAbstractItemModel* qml_products() const;
    [[nodiscard]] bool qml_product_detail_open() const;
    [[nodiscard]] QString qml_product_detail_id() const;
    [[nodiscard]] QString qml_product_detail_name() const;
    [[nodiscard]] bool qml_product_detail_has_image() const;
    [[nodiscard]] QVariantMap qml_product_detail_image() const;
    [[nodiscard]] QString qml_product_detail_shopify_url() const;
    [[nodiscard]] QString qml_product_detail_issue_ref() const;
    [[nodiscard]] QAbstractItemModel* qml_product_detail_units() const;
    [[nodiscard]] bool qml_unit_creation_pending() const;
    void qml_set_unit_creation_pending(bool value);
    [[nodiscard]] bool qml_product_image_busy() const;
    [[nodiscard]] bool qml_lookup_open() const;
    [[nodiscard]] int qml_lookup_card_index() const;
    [[nodiscard]] QString qml_lookup_card_id() const;
    [[nodiscard]] QString qml_lookup_search_text() const;
    void qml_set_lookup_search_text(const QString& value);
    [[nodiscard]] QAbstractItemModel* qml_lookup_products() const;
    [[nodiscard]] bool qml_lookup_create_open() const;
    void qml_set_lookup_create_open(bool value);
    [[nodiscard]] int qml_lookup_focus_request() const;
    [[nodiscard]] bool qml_lookup_fetching_image() const;
    [[nodiscard]] QString qml_lookup_image_url() const;
    [[nodiscard]] bool qml_add_product_open() const;
    [[nodiscard]] QString qml_add_product_name() const;
    void qml_set_add_product_name(const QString& value);
    [[nodiscard]] QString qml_add_product_url() const;
    void qml_set_add_product_url(const QString& value);
    [[nodiscard]] QString qml_add_product_error() const;
    [[nodiscard]] bool qml_add_product_choices_open() const;
    [[nodiscard]] QAbstractItemModel* qml_add_product_choices() const;
    [[nodiscard]] bool qml_add_to_card_open() const;
    [[nodiscard]] QAbstractItemModel* qml_add_to_card_products() const;
    [[nodiscard]] QString qml_add_to_card_card_id() const;
    [[nodiscard]] bool qml_recipient_picker_open() const;
    void qml_set_recipient_picker_open(bool value);
    [[nodiscard]] int qml_picker_card_index() const;
    [[nodiscard]] QString qml_picker_card_name() const;
    [[nodiscard]] QAbstractItemModel* qml_picker_recipients() const;
    [[nodiscard]] QString qml_picker_search_text() const;
    void qml_set_picker_search_text(const QString& value);
    [[nodiscard]] bool qml_picker_create_open() const;
    void qml_set_picker_create_open(bool value);
    [[nodiscard]] QString qml_picker_create_name() const;
    void qml_set_picker_create_name(const QString& value);
    [[nodiscard]] bool qml_settings_open() const;
    [[nodiscard]] bool qml_settings_saving() const;
    [[nodiscard]] QString qml_settings_store_slug() const;
    void qml_set_settings_store_slug(const QString& value);
    [[nodiscard]] QString qml_settings_project_url() const;
    void qml_set_settings_project_url(const QString& value);
    [[nodiscard]] QString qml_settings_message() const;
    [[nodiscard]] bool qml_shopify_token_configured() const;
    [[nodiscard]] bool qml_discord_token_configured() const;
    [[nodiscard]] bool qml_shopify_token_editing() const;
    void qml_set_shopify_token_editing(bool value);
    [[nodiscard]] QString qml_shopify_token_input() const;
    void qml_set_shopify_token_input(const QString& value);
    [[nodiscard]] QString qml_discord_token_input() const;
    void qml_set_discord_token_input(const QString& value);
    [[nodiscard]] bool qml_toast_visible() const;
    void qml_set_toast_visible(bool value);
    [[nodiscard]] QString qml_toast_text() const;
    [[nodiscard]] bool qml_toast_is_error() const;
    [[nodiscard]] bool qml_toast_has_undo() const;

    QQuickWindow* view_ = nullptr;
    QTimer* toast_timer_ = nullptr;
    std::shared_ptr<UiPoster::Link> link_;

    QString search_text_;
    bool search_has_focus_{false};
    bool search_focused_{false};
    int current_tab_{0};
    bool tab_switch_flash_{false};
    int connection_status_{0};
    bool refresh_all_busy_{false};
    QString refresh_all_label_{QStringLiteral("Refresh all")};
    int pending_edit_count_{0};
    bool settings_button_visible_{true};
    std::unique_ptr<RowModel<CardData>> cards_;
    std::unique_ptr<RowModel<StatusChipData>> status_filters_;
    QStringList purpose_options_;
    int result_count_{0};
    int archived_hidden_count_{0};
    bool show_archived_{false};
    bool grid_view_{false};
    bool recipient_grid_view_{false};
    bool group_cards_view_{false};
    QString breadcrumb_label_;
    QString selected_group_key_;
    int selected_group_index_{-1};
    std::unique_ptr<RowModel<RecipientTileData>> recipient_tiles_;
    int recipient_tile_count_{0};
    std::unique_ptr<RowModel<ProductTileData>> products_;
    bool product_detail_open_{false};
    QString product_detail_id_;
    QString product_detail_name_;
    bool product_detail_has_image_{false};
    UiImage product_detail_image_;
    QString product_detail_shopify_url_;
    QString product_detail_issue_ref_;
    std::unique_ptr<RowModel<SerialUnitData>> product_detail_units_;
    bool unit_creation_pending_{false};
    bool product_image_busy_{false};
    bool lookup_open_{false};
    int lookup_card_index_{-1};
    QString lookup_card_id_;
    QString lookup_search_text_;
    std::unique_ptr<RowModel<ProductLookupData>> lookup_products_;
    bool lookup_create_open_{false};
    int lookup_focus_request_{0};
    bool lookup_fetching_image_{false};
    QString lookup_image_url_;
    bool add_product_open_{false};
    QString add_product_name_;
    QString add_product_url_;
    QString add_product_error_;
    bool add_product_choices_open_{false};
    std::unique_ptr<RowModel<AddProductChoiceData>> add_product_choices_;
    bool add_to_card_open_{false};
    std::unique_ptr<RowModel<AddToCardProductData>> add_to_card_products_;
    QString add_to_card_card_id_;
    bool recipient_picker_open_{false};
    int picker_card_index_{-1};
    QString picker_card_name_;
    std::unique_ptr<RowModel<RecipientPickerData>> picker_recipients_;
    QString picker_search_text_;
    bool picker_create_open_{false};
    QString picker_create_name_;
    bool settings_open_{false};
    bool settings_saving_{false};
    QString settings_store_slug_;
    QString settings_project_url_;
    QString settings_message_;
    bool shopify_token_configured_{false};
    bool discord_token_configured_{false};
    bool shopify_token_editing_{false};
    QString shopify_token_input_;
    QString discord_token_input_;
    bool toast_visible_{false};
    QString toast_text_;
    bool toast_is_error_{false};
    bool toast_has_undo_{false};

    Callback<int, std::string> assign_recipient_cb_;
    Callback<> breadcrumb_back_cb_;
    Callback<int> open_product_lookup_cb_;
    Callback<int> archive_card_clicked_cb_;
    Callback<int> archive_now_clicked_cb_;
    Callback<int> submit_pending_text_cb_;
    Callback<int> copy_email_cb_;
    Callback<int> copy_rx_cb_;
    Callback<int> open_discord_dm_clicked_cb_;
    Callback<int> view_customer_cb_;
    Callback<int> view_order_cb_;
    Callback<int> refresh_card_cb_;
    Callback<int> toggle_card_details_cb_;
    Callback<int, int> remove_card_product_cb_;
    Callback<int, std::string> save_discord_username_cb_;
    Callback<int, std::string> save_card_note_cb_;
    Callback<int, std::string> save_purpose_cb_;
    Callback<int, std::string> save_rx_od_cb_;
    Callback<int, std::string> save_rx_os_cb_;
    Callback<int> recipient_details_opened_cb_;
    Callback<int> unarchive_clicked_cb_;
    Callback<std::string> type_to_search_cb_;
    Callback<int> status_chip_clicked_cb_;
    Callback<int, std::string> create_and_assign_recipient_cb_;
    Callback<> clear_discord_token_cb_;
    Callback<> save_discord_token_cb_;
    Callback<> end_key_pressed_cb_;
    Callback<> escape_pressed_cb_;
    Callback<> home_key_pressed_cb_;
    Callback<> close_product_lookup_cb_;
    Callback<std::string, int, std::string> lookup_create_product_cb_;
    Callback<std::string, std::string, int, std::string> lookup_pick_product_cb_;
    Callback<std::string> lookup_search_changed_cb_;
    Callback<> next_tab_cb_;
    Callback<> previous_tab_cb_;
    Callback<> close_add_product_cb_;
    Callback<std::string> add_product_name_edited_cb_;
    Callback<std::string> add_product_url_edited_cb_;
    Callback<> create_product_cb_;
    Callback<std::string> add_product_input_accepted_cb_;
    Callback<> close_add_to_card_cb_;
    Callback<std::string, std::string> create_unit_for_card_cb_;
    Callback<std::string, std::string> add_product_to_card_cb_;
    Callback<std::string, std::string, std::string> assign_unit_to_card_cb_;
    Callback<> open_add_product_cb_;
    Callback<std::string, std::string> add_unit_to_product_cb_;
    Callback<std::string> archive_product_cb_;
    Callback<std::string> upload_product_image_clicked_cb_;
    Callback<std::string> open_product_issue_cb_;
    Callback<std::string> open_product_page_cb_;
    Callback<std::string, std::string> show_product_cards_cb_;
    Callback<int> open_recipient_picker_cb_;
    Callback<std::string> recipient_search_changed_cb_;
    Callback<> refresh_all_cb_;
    Callback<std::string> search_changed_cb_;
    Callback<> cancel_settings_cb_;
    Callback<> open_settings_cb_;
    Callback<> save_settings_cb_;
    Callback<> clear_shopify_token_cb_;
    Callback<> sync_cards_updated_cb_;
    Callback<int> tab_clicked_cb_;
    Callback<std::string> group_tile_clicked_cb_;
    Callback<> undo_clicked_cb_;
    Callback<> show_archived_clicked_cb_;
};

}  // namespace parvelo
