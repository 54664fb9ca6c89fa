#include "app/ui/main_window.h"
#include "app/ui/ui_poster_link.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QUrl>

#include <mutex>
#include <utility>

#include "app/ui/row_model.h"
#include "app/ui/window_rules.h"

namespace parvelo {

namespace {

constexpr int default_toast_timeout_ms = 5000;

QString qtext(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

template <typename T>
bool MainWindow::update(T& field, T value, void (MainWindow::*changed)()) {
    if (value == field) {
        return false;
    }
    field = std::move(value);
    emit (this->*changed)();
    return true;
}

// Accessors. A setter stores and notifies only when the value really changes;
// the QML-side writers of window-written properties go through the same rule.
#define PARVELO_UI_STRING_PROPERTY(name)                                       \
    std::string MainWindow::get_##name() const { return name##_.toStdString(); } \
    void MainWindow::set_##name(std::string value) {                           \
        update(name##_, QString::fromStdString(value), &MainWindow::name##_changed); \
    }                                                                          \
    QString MainWindow::qml_##name() const { return name##_; }

#define PARVELO_UI_VALUE_PROPERTY(name, type)                                  \
    type MainWindow::get_##name() const { return name##_; }                    \
    void MainWindow::set_##name(type value) {                                  \
        update(name##_, value, &MainWindow::name##_changed);                   \
    }                                                                          \
    type MainWindow::qml_##name() const { return name##_; }

#define PARVELO_UI_QML_WRITE_STRING(name) \
    void MainWindow::qml_set_##name(const QString& value) { set_##name(value.toStdString()); }

#define PARVELO_UI_QML_WRITE_VALUE(name, type) \
    void MainWindow::qml_set_##name(type value) { set_##name(value); }

#define PARVELO_UI_STRING_LIST_PROPERTY(name)                                  \
    std::vector<std::string> MainWindow::get_##name() const {                  \
        std::vector<std::string> out;                                          \
        out.reserve(static_cast<std::size_t>(name##_.size()));                 \
        for (const auto& item : name##_) {                                     \
            out.push_back(item.toStdString());                                 \
        }                                                                      \
        return out;                                                            \
    }                                                                          \
    void MainWindow::set_##name(std::vector<std::string> value) {              \
        QStringList next;                                                      \
        next.reserve(static_cast<qsizetype>(value.size()));                    \
        for (const auto& item : value) {                                       \
            next.append(qtext(item));                                          \
        }                                                                      \
        update(name##_, std::move(next), &MainWindow::name##_changed);         \
    }                                                                          \
    QStringList MainWindow::qml_##name() const { return name##_; }

#define PARVELO_UI_IMAGE_PROPERTY(name)                                        \
    UiImage MainWindow::get_##name() const { return name##_; }                 \
    void MainWindow::set_##name(UiImage value) {                               \
        update(name##_, std::move(value), &MainWindow::name##_changed);        \
    }                                                                          \
    QVariantMap MainWindow::qml_##name() const { return to_variant_map(name##_); }

#define PARVELO_UI_MODEL_PROPERTY(name, Row)                                   \
    const std::vector<Row>& MainWindow::get_##name() const { return name##_->rows(); } \
    void MainWindow::set_##name(std::vector<Row> rows) { name##_->set_rows(std::move(rows)); } \
    QAbstractItemModel* MainWindow::qml_##name() const { return name##_.get(); }

PARVELO_UI_STRING_PROPERTY(search_text) PARVELO_UI_QML_WRITE_STRING(search_text)
PARVELO_UI_VALUE_PROPERTY(search_has_focus, bool) PARVELO_UI_QML_WRITE_VALUE(search_has_focus, bool)
PARVELO_UI_VALUE_PROPERTY(search_focused, bool)
PARVELO_UI_VALUE_PROPERTY(current_tab, int)
PARVELO_UI_VALUE_PROPERTY(tab_switch_flash, bool)
PARVELO_UI_VALUE_PROPERTY(connection_status, int)
PARVELO_UI_VALUE_PROPERTY(refresh_all_busy, bool)
PARVELO_UI_STRING_PROPERTY(refresh_all_label)
PARVELO_UI_VALUE_PROPERTY(pending_edit_count, int)
PARVELO_UI_VALUE_PROPERTY(settings_button_visible, bool)
PARVELO_UI_MODEL_PROPERTY(cards, CardData)
PARVELO_UI_MODEL_PROPERTY(status_filters, StatusChipData)
PARVELO_UI_STRING_LIST_PROPERTY(purpose_options)
PARVELO_UI_VALUE_PROPERTY(result_count, int)
PARVELO_UI_VALUE_PROPERTY(archived_hidden_count, int)
PARVELO_UI_VALUE_PROPERTY(show_archived, bool)
PARVELO_UI_VALUE_PROPERTY(recipient_grid_view, bool)
PARVELO_UI_VALUE_PROPERTY(group_cards_view, bool)
PARVELO_UI_STRING_PROPERTY(breadcrumb_label)
PARVELO_UI_STRING_PROPERTY(selected_group_key) PARVELO_UI_QML_WRITE_STRING(selected_group_key)
PARVELO_UI_VALUE_PROPERTY(selected_group_index, int) PARVELO_UI_QML_WRITE_VALUE(selected_group_index, int)
PARVELO_UI_MODEL_PROPERTY(recipient_tiles, RecipientTileData)
PARVELO_UI_VALUE_PROPERTY(recipient_tile_count, int)
PARVELO_UI_MODEL_PROPERTY(products, ProductTileData)
PARVELO_UI_STRING_PROPERTY(product_detail_id)
PARVELO_UI_STRING_PROPERTY(product_detail_name)
PARVELO_UI_VALUE_PROPERTY(product_detail_has_image, bool)
PARVELO_UI_IMAGE_PROPERTY(product_detail_image)
PARVELO_UI_STRING_PROPERTY(product_detail_shopify_url)
PARVELO_UI_STRING_PROPERTY(product_detail_issue_ref)
PARVELO_UI_MODEL_PROPERTY(product_detail_units, SerialUnitData)
PARVELO_UI_VALUE_PROPERTY(unit_creation_pending, bool) PARVELO_UI_QML_WRITE_VALUE(unit_creation_pending, bool)
PARVELO_UI_VALUE_PROPERTY(product_image_busy, bool)
PARVELO_UI_VALUE_PROPERTY(lookup_open, bool)
PARVELO_UI_VALUE_PROPERTY(lookup_card_index, int)
PARVELO_UI_STRING_PROPERTY(lookup_card_id)
PARVELO_UI_STRING_PROPERTY(lookup_search_text) PARVELO_UI_QML_WRITE_STRING(lookup_search_text)
PARVELO_UI_MODEL_PROPERTY(lookup_products, ProductLookupData)
PARVELO_UI_VALUE_PROPERTY(lookup_create_open, bool) PARVELO_UI_QML_WRITE_VALUE(lookup_create_open, bool)
PARVELO_UI_VALUE_PROPERTY(lookup_focus_request, int)
PARVELO_UI_VALUE_PROPERTY(lookup_fetching_image, bool)
PARVELO_UI_STRING_PROPERTY(lookup_image_url)
PARVELO_UI_VALUE_PROPERTY(add_product_open, bool)
PARVELO_UI_STRING_PROPERTY(add_product_name) PARVELO_UI_QML_WRITE_STRING(add_product_name)
PARVELO_UI_STRING_PROPERTY(add_product_url) PARVELO_UI_QML_WRITE_STRING(add_product_url)
PARVELO_UI_STRING_PROPERTY(add_product_error)
PARVELO_UI_VALUE_PROPERTY(add_product_choices_open, bool)
PARVELO_UI_MODEL_PROPERTY(add_product_choices, AddProductChoiceData)
PARVELO_UI_VALUE_PROPERTY(add_to_card_open, bool)
PARVELO_UI_MODEL_PROPERTY(add_to_card_products, AddToCardProductData)
PARVELO_UI_STRING_PROPERTY(add_to_card_card_id)
PARVELO_UI_VALUE_PROPERTY(recipient_picker_open, bool) PARVELO_UI_QML_WRITE_VALUE(recipient_picker_open, bool)
PARVELO_UI_VALUE_PROPERTY(picker_card_index, int)
PARVELO_UI_STRING_PROPERTY(picker_card_name)
PARVELO_UI_MODEL_PROPERTY(picker_recipients, RecipientPickerData)
PARVELO_UI_STRING_PROPERTY(picker_search_text) PARVELO_UI_QML_WRITE_STRING(picker_search_text)
PARVELO_UI_VALUE_PROPERTY(picker_create_open, bool) PARVELO_UI_QML_WRITE_VALUE(picker_create_open, bool)
PARVELO_UI_STRING_PROPERTY(picker_create_name) PARVELO_UI_QML_WRITE_STRING(picker_create_name)
PARVELO_UI_VALUE_PROPERTY(settings_open, bool)
PARVELO_UI_VALUE_PROPERTY(settings_saving, bool)
PARVELO_UI_STRING_PROPERTY(settings_store_slug) PARVELO_UI_QML_WRITE_STRING(settings_store_slug)
PARVELO_UI_STRING_PROPERTY(settings_project_url) PARVELO_UI_QML_WRITE_STRING(settings_project_url)
PARVELO_UI_STRING_PROPERTY(settings_message)
PARVELO_UI_VALUE_PROPERTY(shopify_token_configured, bool)
PARVELO_UI_VALUE_PROPERTY(discord_token_configured, bool)
PARVELO_UI_VALUE_PROPERTY(shopify_token_editing, bool) PARVELO_UI_QML_WRITE_VALUE(shopify_token_editing, bool)
PARVELO_UI_STRING_PROPERTY(shopify_token_input) PARVELO_UI_QML_WRITE_STRING(shopify_token_input)
PARVELO_UI_STRING_PROPERTY(discord_token_input) PARVELO_UI_QML_WRITE_STRING(discord_token_input)

#undef PARVELO_UI_STRING_PROPERTY
#undef PARVELO_UI_VALUE_PROPERTY
#undef PARVELO_UI_QML_WRITE_STRING
#undef PARVELO_UI_QML_WRITE_VALUE
#undef PARVELO_UI_STRING_LIST_PROPERTY
#undef PARVELO_UI_IMAGE_PROPERTY
#undef PARVELO_UI_MODEL_PROPERTY

void MainWindow::set_cards_row(std::size_t index, CardData row) { cards_->set_row(index, std::move(row)); }

// ---- Construction ----------------------------------------------------------

MainWindow::MainWindow()
    : link_(std::make_shared<UiPoster::Link>()),
      cards_(std::make_unique<RowModel<CardData>>()),
      status_filters_(std::make_unique<RowModel<StatusChipData>>()),
      recipient_tiles_(std::make_unique<RowModel<RecipientTileData>>()),
      products_(std::make_unique<RowModel<ProductTileData>>()),
      product_detail_units_(std::make_unique<RowModel<SerialUnitData>>()),
      lookup_products_(std::make_unique<RowModel<ProductLookupData>>()),
      add_product_choices_(std::make_unique<RowModel<AddProductChoiceData>>()),
      add_to_card_products_(std::make_unique<RowModel<AddToCardProductData>>()),
      picker_recipients_(std::make_unique<RowModel<RecipientPickerData>>()) {
    link_->window = this;
    for (QObject* model : {static_cast<QObject*>(cards_.get()), static_cast<QObject*>(status_filters_.get()),
                           static_cast<QObject*>(recipient_tiles_.get()), static_cast<QObject*>(products_.get()),
                           static_cast<QObject*>(product_detail_units_.get()),
                           static_cast<QObject*>(lookup_products_.get()),
                           static_cast<QObject*>(add_product_choices_.get()),
                           static_cast<QObject*>(add_to_card_products_.get()),
                           static_cast<QObject*>(picker_recipients_.get())}) {
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    }
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    toast_timer_ = new QTimer(this);
    toast_timer_->setSingleShot(true);
    toast_timer_->setTimerType(Qt::PreciseTimer);
    toast_timer_->setInterval(default_toast_timeout_ms);
    connect(toast_timer_, &QTimer::timeout, this, &MainWindow::toast_timed_out);
}

MainWindow::~MainWindow() {
    {
        // From here on no thread can queue work for this window.
        std::lock_guard lock(link_->mutex);
        link_->window = nullptr;
    }
    // The QML tree reads the facade and its models; it goes first.
    delete view_;
    view_ = nullptr;
}

std::expected<std::unique_ptr<MainWindow>, std::string> MainWindow::create(QQmlEngine& engine) {
    const std::string failure = "Failed to create the main window: ";
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return std::unexpected(failure + "no GUI application");
    }
    // The offscreen platform has no GL context to give; Qt Quick's software
    // renderer draws the same window there.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") &&
        qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    auto window = std::make_unique<MainWindow>();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Parvelo/Ui/dashboard.qml")));
    if (component.isError()) {
        return std::unexpected(failure + component.errorString().trimmed().toStdString());
    }
    QObject* root = component.createWithInitialProperties(
        {{QStringLiteral("shell"), QVariant::fromValue(static_cast<QObject*>(window.get()))}});
    if (root == nullptr) {
        return std::unexpected(failure + component.errorString().trimmed().toStdString());
    }
    auto* quick = qobject_cast<QQuickWindow*>(root);
    if (quick == nullptr) {
        delete root;
        return std::unexpected(failure + "the root component is not a window");
    }
    QQmlEngine::setObjectOwnership(quick, QQmlEngine::CppOwnership);
    window->view_ = quick;
    return window;
}

std::expected<void, std::string> MainWindow::run() {
    if (view_ == nullptr) {
        return std::unexpected(std::string("The main window has no view"));
    }
    view_->show();
    const int status = QGuiApplication::exec();
    view_->hide();
    if (status != 0) {
        return std::unexpected("The event loop ended with status " + std::to_string(status));
    }
    return {};
}

void MainWindow::focus_key_handler() { emit key_handler_focus_requested(); }

void MainWindow::focus_search() { emit search_focus_requested(); }

QPointer<MainWindow> MainWindow::weak_handle() { return QPointer<MainWindow>(this); }

UiPoster MainWindow::poster() const { return UiPoster(link_); }

QQuickWindow* MainWindow::quick_window() const { return view_; }

// ---- Bound and watched properties -----------------------------------------

int MainWindow::get_card_list_width() const { return parvelo::card_list_width(product_detail_open_, grid_view_); }

bool MainWindow::get_product_detail_open() const { return product_detail_open_; }
bool MainWindow::qml_product_detail_open() const { return product_detail_open_; }
void MainWindow::set_product_detail_open(bool value) {
    const int width = get_card_list_width();
    if (update(product_detail_open_, value, &MainWindow::product_detail_open_changed) &&
        get_card_list_width() != width) {
        emit card_list_width_changed();
    }
}

bool MainWindow::get_grid_view() const { return grid_view_; }
bool MainWindow::qml_grid_view() const { return grid_view_; }
void MainWindow::set_grid_view(bool value) {
    const int width = get_card_list_width();
    if (update(grid_view_, value, &MainWindow::grid_view_changed) && get_card_list_width() != width) {
        emit card_list_width_changed();
    }
}

// ---- Status toast ------------------------------------------------------------
//
// Each toast the program shows gets its own countdown: showing one (even
// over a visible toast) or changing what a visible toast says restarts the
// timer, so the countdown of an earlier toast never hides a later one early.
// A toast with Undo is never timed out by the window.

void MainWindow::rearm_toast_timer() {
    if (toast_visible_ && !toast_has_undo_) {
        toast_timer_->start();
    } else {
        toast_timer_->stop();
    }
}

void MainWindow::toast_timed_out() { set_toast_visible(false); }

void MainWindow::set_toast_timer_interval(int milliseconds) { toast_timer_->setInterval(milliseconds); }
int MainWindow::toast_timer_interval() const { return toast_timer_->interval(); }
bool MainWindow::toast_timer_running() const { return toast_timer_->isActive(); }
int MainWindow::toast_timer_remaining_ms() const { return toast_timer_->remainingTime(); }

bool MainWindow::get_toast_visible() const { return toast_visible_; }
bool MainWindow::qml_toast_visible() const { return toast_visible_; }
void MainWindow::qml_set_toast_visible(bool value) { set_toast_visible(value); }
void MainWindow::set_toast_visible(bool value) {
    const bool changed = value != toast_visible_;
    toast_visible_ = value;
    if (changed) {
        emit toast_visible_changed();
    }
    // A repeated show is a new toast too (the same message twice in a row):
    // it restarts the countdown without notifying anyone.
    if (changed || value) {
        rearm_toast_timer();
    }
}

std::string MainWindow::get_toast_text() const { return toast_text_.toStdString(); }
QString MainWindow::qml_toast_text() const { return toast_text_; }
void MainWindow::set_toast_text(std::string value) {
    if (update(toast_text_, QString::fromStdString(value), &MainWindow::toast_text_changed) && toast_visible_) {
        rearm_toast_timer();
    }
}

bool MainWindow::get_toast_is_error() const { return toast_is_error_; }
bool MainWindow::qml_toast_is_error() const { return toast_is_error_; }
void MainWindow::set_toast_is_error(bool value) {
    if (update(toast_is_error_, value, &MainWindow::toast_is_error_changed) && toast_visible_) {
        rearm_toast_timer();
    }
}

bool MainWindow::get_toast_has_undo() const { return toast_has_undo_; }
bool MainWindow::qml_toast_has_undo() const { return toast_has_undo_; }
void MainWindow::set_toast_has_undo(bool value) {
    if (update(toast_has_undo_, value, &MainWindow::toast_has_undo_changed) && toast_visible_) {
        rearm_toast_timer();
    }
}

// ---- Callbacks -------------------------------------------------------------

void MainWindow::on_assign_recipient(std::function<void(int, std::string)> handler) { assign_recipient_cb_.set(std::move(handler)); }
void MainWindow::raise_assign_recipient(int card_index, std::string recipient_key) { assign_recipient_cb_.raise(card_index, std::move(recipient_key)); }
void MainWindow::assign_recipient(int card_index, const QString& recipient_key) { assign_recipient_cb_.raise(card_index, recipient_key.toStdString()); }

void MainWindow::on_breadcrumb_back(std::function<void()> handler) { breadcrumb_back_cb_.set(std::move(handler)); }
void MainWindow::raise_breadcrumb_back() { breadcrumb_back_cb_.raise(); }
void MainWindow::breadcrumb_back() { breadcrumb_back_cb_.raise(); }

void MainWindow::on_open_product_lookup(std::function<void(int)> handler) { open_product_lookup_cb_.set(std::move(handler)); }
void MainWindow::raise_open_product_lookup(int card_index) { open_product_lookup_cb_.raise(card_index); }
void MainWindow::open_product_lookup(int card_index) { open_product_lookup_cb_.raise(card_index); }

void MainWindow::on_archive_card_clicked(std::function<void(int)> handler) { archive_card_clicked_cb_.set(std::move(handler)); }
void MainWindow::raise_archive_card_clicked(int card_index) { archive_card_clicked_cb_.raise(card_index); }
void MainWindow::archive_card_clicked(int card_index) { archive_card_clicked_cb_.raise(card_index); }

void MainWindow::on_archive_now_clicked(std::function<void(int)> handler) { archive_now_clicked_cb_.set(std::move(handler)); }
void MainWindow::raise_archive_now_clicked(int card_index) { archive_now_clicked_cb_.raise(card_index); }
void MainWindow::archive_now_clicked(int card_index) { archive_now_clicked_cb_.raise(card_index); }

void MainWindow::on_submit_pending_text(std::function<void(int)> handler) { submit_pending_text_cb_.set(std::move(handler)); }
void MainWindow::raise_submit_pending_text(int card_index) { submit_pending_text_cb_.raise(card_index); }
void MainWindow::submit_pending_text(int card_index) { submit_pending_text_cb_.raise(card_index); }

void MainWindow::on_copy_email(std::function<void(int)> handler) { copy_email_cb_.set(std::move(handler)); }
void MainWindow::raise_copy_email(int card_index) { copy_email_cb_.raise(card_index); }
void MainWindow::copy_email(int card_index) { copy_email_cb_.raise(card_index); }

void MainWindow::on_copy_rx(std::function<void(int)> handler) { copy_rx_cb_.set(std::move(handler)); }
void MainWindow::raise_copy_rx(int card_index) { copy_rx_cb_.raise(card_index); }
void MainWindow::copy_rx(int card_index) { copy_rx_cb_.raise(card_index); }

void MainWindow::on_open_discord_dm_clicked(std::function<void(int)> handler) { open_discord_dm_clicked_cb_.set(std::move(handler)); }
void MainWindow::raise_open_discord_dm_clicked(int card_index) { open_discord_dm_clicked_cb_.raise(card_index); }
void MainWindow::open_discord_dm_clicked(int card_index) { open_discord_dm_clicked_cb_.raise(card_index); }

void MainWindow::on_view_customer(std::function<void(int)> handler) { view_customer_cb_.set(std::move(handler)); }
void MainWindow::raise_view_customer(int card_index) { view_customer_cb_.raise(card_index); }
void MainWindow::view_customer(int card_index) { view_customer_cb_.raise(card_index); }

void MainWindow::on_view_order(std::function<void(int)> handler) { view_order_cb_.set(std::move(handler)); }
void MainWindow::raise_view_order(int card_index) { view_order_cb_.raise(card_index); }
void MainWindow::view_order(int card_index) { view_order_cb_.raise(card_index); }

void MainWindow::on_refresh_card(std::function<void(int)> handler) { refresh_card_cb_.set(std::move(handler)); }
void MainWindow::raise_refresh_card(int card_index) { refresh_card_cb_.raise(card_index); }
void MainWindow::refresh_card(int card_index) { refresh_card_cb_.raise(card_index); }

void MainWindow::on_toggle_card_details(std::function<void(int)> handler) { toggle_card_details_cb_.set(std::move(handler)); }
void MainWindow::raise_toggle_card_details(int card_index) { toggle_card_details_cb_.raise(card_index); }
void MainWindow::toggle_card_details(int card_index) { toggle_card_details_cb_.raise(card_index); }

void MainWindow::on_remove_card_product(std::function<void(int, int)> handler) { remove_card_product_cb_.set(std::move(handler)); }
void MainWindow::raise_remove_card_product(int card_index, int product_index) { remove_card_product_cb_.raise(card_index, product_index); }
void MainWindow::remove_card_product(int card_index, int product_index) { remove_card_product_cb_.raise(card_index, product_index); }

void MainWindow::on_save_discord_username(std::function<void(int, std::string)> handler) { save_discord_username_cb_.set(std::move(handler)); }
void MainWindow::raise_save_discord_username(int card_index, std::string username) { save_discord_username_cb_.raise(card_index, std::move(username)); }
void MainWindow::save_discord_username(int card_index, const QString& username) { save_discord_username_cb_.raise(card_index, username.toStdString()); }

void MainWindow::on_save_card_note(std::function<void(int, std::string)> handler) { save_card_note_cb_.set(std::move(handler)); }
void MainWindow::raise_save_card_note(int card_index, std::string text) { save_card_note_cb_.raise(card_index, std::move(text)); }
void MainWindow::save_card_note(int card_index, const QString& text) { save_card_note_cb_.raise(card_index, text.toStdString()); }

void MainWindow::on_save_purpose(std::function<void(int, std::string)> handler) { save_purpose_cb_.set(std::move(handler)); }
void MainWindow::raise_save_purpose(int card_index, std::string purpose) { save_purpose_cb_.raise(card_index, std::move(purpose)); }
void MainWindow::save_purpose(int card_index, const QString& purpose) { save_purpose_cb_.raise(card_index, purpose.toStdString()); }

void MainWindow::on_save_rx_od(std::function<void(int, std::string)> handler) { save_rx_od_cb_.set(std::move(handler)); }
void MainWindow::raise_save_rx_od(int card_index, std::string value) { save_rx_od_cb_.raise(card_index, std::move(value)); }
void MainWindow::save_rx_od(int card_index, const QString& value) { save_rx_od_cb_.raise(card_index, value.toStdString()); }

void MainWindow::on_save_rx_os(std::function<void(int, std::string)> handler) { save_rx_os_cb_.set(std::move(handler)); }
void MainWindow::raise_save_rx_os(int card_index, std::string value) { save_rx_os_cb_.raise(card_index, std::move(value)); }
void MainWindow::save_rx_os(int card_index, const QString& value) { save_rx_os_cb_.raise(card_index, value.toStdString()); }

void MainWindow::on_recipient_details_opened(std::function<void(int)> handler) { recipient_details_opened_cb_.set(std::move(handler)); }
void MainWindow::raise_recipient_details_opened(int card_index) { recipient_details_opened_cb_.raise(card_index); }
void MainWindow::recipient_details_opened(int card_index) { recipient_details_opened_cb_.raise(card_index); }

void MainWindow::on_unarchive_clicked(std::function<void(int)> handler) { unarchive_clicked_cb_.set(std::move(handler)); }
void MainWindow::raise_unarchive_clicked(int card_index) { unarchive_clicked_cb_.raise(card_index); }
void MainWindow::unarchive_clicked(int card_index) { unarchive_clicked_cb_.raise(card_index); }

void MainWindow::on_type_to_search(std::function<void(std::string)> handler) { type_to_search_cb_.set(std::move(handler)); }
void MainWindow::raise_type_to_search(std::string text) { type_to_search_cb_.raise(std::move(text)); }
void MainWindow::type_to_search(const QString& text) { type_to_search_cb_.raise(text.toStdString()); }

void MainWindow::on_status_chip_clicked(std::function<void(int)> handler) { status_chip_clicked_cb_.set(std::move(handler)); }
void MainWindow::raise_status_chip_clicked(int chip_index) { status_chip_clicked_cb_.raise(chip_index); }
void MainWindow::status_chip_clicked(int chip_index) { status_chip_clicked_cb_.raise(chip_index); }

void MainWindow::on_create_and_assign_recipient(std::function<void(int, std::string)> handler) { create_and_assign_recipient_cb_.set(std::move(handler)); }
void MainWindow::raise_create_and_assign_recipient(int card_index, std::string name) { create_and_assign_recipient_cb_.raise(card_index, std::move(name)); }
void MainWindow::create_and_assign_recipient(int card_index, const QString& name) { create_and_assign_recipient_cb_.raise(card_index, name.toStdString()); }

void MainWindow::on_clear_discord_token(std::function<void()> handler) { clear_discord_token_cb_.set(std::move(handler)); }
void MainWindow::raise_clear_discord_token() { clear_discord_token_cb_.raise(); }
void MainWindow::clear_discord_token() { clear_discord_token_cb_.raise(); }

void MainWindow::on_save_discord_token(std::function<void()> handler) { save_discord_token_cb_.set(std::move(handler)); }
void MainWindow::raise_save_discord_token() { save_discord_token_cb_.raise(); }
void MainWindow::save_discord_token() { save_discord_token_cb_.raise(); }

void MainWindow::on_end_key_pressed(std::function<void()> handler) { end_key_pressed_cb_.set(std::move(handler)); }
void MainWindow::raise_end_key_pressed() { end_key_pressed_cb_.raise(); }
void MainWindow::end_key_pressed() { end_key_pressed_cb_.raise(); }

void MainWindow::on_escape_pressed(std::function<void()> handler) { escape_pressed_cb_.set(std::move(handler)); }
void MainWindow::raise_escape_pressed() { escape_pressed_cb_.raise(); }
void MainWindow::escape_pressed() { escape_pressed_cb_.raise(); }

void MainWindow::on_home_key_pressed(std::function<void()> handler) { home_key_pressed_cb_.set(std::move(handler)); }
void MainWindow::raise_home_key_pressed() { home_key_pressed_cb_.raise(); }
void MainWindow::home_key_pressed() { home_key_pressed_cb_.raise(); }

void MainWindow::on_close_product_lookup(std::function<void()> handler) { close_product_lookup_cb_.set(std::move(handler)); }
void MainWindow::raise_close_product_lookup() { close_product_lookup_cb_.raise(); }
void MainWindow::close_product_lookup() { close_product_lookup_cb_.raise(); }

void MainWindow::on_lookup_create_product(std::function<void(std::string, int, std::string)> handler) { lookup_create_product_cb_.set(std::move(handler)); }
void MainWindow::raise_lookup_create_product(std::string name, int card_index, std::string shopify_url) { lookup_create_product_cb_.raise(std::move(name), card_index, std::move(shopify_url)); }
void MainWindow::lookup_create_product(const QString& name, int card_index, const QString& shopify_url) { lookup_create_product_cb_.raise(name.toStdString(), card_index, shopify_url.toStdString()); }

void MainWindow::on_lookup_pick_product(std::function<void(std::string, std::string, int, std::string)> handler) { lookup_pick_product_cb_.set(std::move(handler)); }
void MainWindow::raise_lookup_pick_product(std::string product_id, std::string name, int card_index, std::string image_url) { lookup_pick_product_cb_.raise(std::move(product_id), std::move(name), card_index, std::move(image_url)); }
void MainWindow::lookup_pick_product(const QString& product_id, const QString& name, int card_index, const QString& image_url) { lookup_pick_product_cb_.raise(product_id.toStdString(), name.toStdString(), card_index, image_url.toStdString()); }

void MainWindow::on_lookup_search_changed(std::function<void(std::string)> handler) { lookup_search_changed_cb_.set(std::move(handler)); }
void MainWindow::raise_lookup_search_changed(std::string text) { lookup_search_changed_cb_.raise(std::move(text)); }
void MainWindow::lookup_search_changed(const QString& text) { lookup_search_changed_cb_.raise(text.toStdString()); }

void MainWindow::on_next_tab(std::function<void()> handler) { next_tab_cb_.set(std::move(handler)); }
void MainWindow::raise_next_tab() { next_tab_cb_.raise(); }
void MainWindow::next_tab() { next_tab_cb_.raise(); }

void MainWindow::on_previous_tab(std::function<void()> handler) { previous_tab_cb_.set(std::move(handler)); }
void MainWindow::raise_previous_tab() { previous_tab_cb_.raise(); }
void MainWindow::previous_tab() { previous_tab_cb_.raise(); }

void MainWindow::on_close_add_product(std::function<void()> handler) { close_add_product_cb_.set(std::move(handler)); }
void MainWindow::raise_close_add_product() { close_add_product_cb_.raise(); }
void MainWindow::close_add_product() { close_add_product_cb_.raise(); }

void MainWindow::on_add_product_name_edited(std::function<void(std::string)> handler) { add_product_name_edited_cb_.set(std::move(handler)); }
void MainWindow::raise_add_product_name_edited(std::string text) { add_product_name_edited_cb_.raise(std::move(text)); }
void MainWindow::add_product_name_edited(const QString& text) { add_product_name_edited_cb_.raise(text.toStdString()); }

void MainWindow::on_add_product_url_edited(std::function<void(std::string)> handler) { add_product_url_edited_cb_.set(std::move(handler)); }
void MainWindow::raise_add_product_url_edited(std::string text) { add_product_url_edited_cb_.raise(std::move(text)); }
void MainWindow::add_product_url_edited(const QString& text) { add_product_url_edited_cb_.raise(text.toStdString()); }

void MainWindow::on_create_product(std::function<void()> handler) { create_product_cb_.set(std::move(handler)); }
void MainWindow::raise_create_product() { create_product_cb_.raise(); }
void MainWindow::create_product() { create_product_cb_.raise(); }

void MainWindow::on_add_product_input_accepted(std::function<void(std::string)> handler) { add_product_input_accepted_cb_.set(std::move(handler)); }
void MainWindow::raise_add_product_input_accepted(std::string text) { add_product_input_accepted_cb_.raise(std::move(text)); }
void MainWindow::add_product_input_accepted(const QString& text) { add_product_input_accepted_cb_.raise(text.toStdString()); }

void MainWindow::on_close_add_to_card(std::function<void()> handler) { close_add_to_card_cb_.set(std::move(handler)); }
void MainWindow::raise_close_add_to_card() { close_add_to_card_cb_.raise(); }
void MainWindow::close_add_to_card() { close_add_to_card_cb_.raise(); }

void MainWindow::on_create_unit_for_card(std::function<void(std::string, std::string)> handler) { create_unit_for_card_cb_.set(std::move(handler)); }
void MainWindow::raise_create_unit_for_card(std::string product_id, std::string card_id) { create_unit_for_card_cb_.raise(std::move(product_id), std::move(card_id)); }
void MainWindow::create_unit_for_card(const QString& product_id, const QString& card_id) { create_unit_for_card_cb_.raise(product_id.toStdString(), card_id.toStdString()); }

void MainWindow::on_add_product_to_card(std::function<void(std::string, std::string)> handler) { add_product_to_card_cb_.set(std::move(handler)); }
void MainWindow::raise_add_product_to_card(std::string product_id, std::string card_id) { add_product_to_card_cb_.raise(std::move(product_id), std::move(card_id)); }
void MainWindow::add_product_to_card(const QString& product_id, const QString& card_id) { add_product_to_card_cb_.raise(product_id.toStdString(), card_id.toStdString()); }

void MainWindow::on_assign_unit_to_card(std::function<void(std::string, std::string, std::string)> handler) { assign_unit_to_card_cb_.set(std::move(handler)); }
void MainWindow::raise_assign_unit_to_card(std::string serial_id, std::string product_id, std::string card_id) { assign_unit_to_card_cb_.raise(std::move(serial_id), std::move(product_id), std::move(card_id)); }
void MainWindow::assign_unit_to_card(const QString& serial_id, const QString& product_id, const QString& card_id) { assign_unit_to_card_cb_.raise(serial_id.toStdString(), product_id.toStdString(), card_id.toStdString()); }

void MainWindow::on_open_add_product(std::function<void()> handler) { open_add_product_cb_.set(std::move(handler)); }
void MainWindow::raise_open_add_product() { open_add_product_cb_.raise(); }
void MainWindow::open_add_product() { open_add_product_cb_.raise(); }

void MainWindow::on_add_unit_to_product(std::function<void(std::string, std::string)> handler) { add_unit_to_product_cb_.set(std::move(handler)); }
void MainWindow::raise_add_unit_to_product(std::string product_id, std::string serial) { add_unit_to_product_cb_.raise(std::move(product_id), std::move(serial)); }
void MainWindow::add_unit_to_product(const QString& product_id, const QString& serial) { add_unit_to_product_cb_.raise(product_id.toStdString(), serial.toStdString()); }

void MainWindow::on_archive_product(std::function<void(std::string)> handler) { archive_product_cb_.set(std::move(handler)); }
void MainWindow::raise_archive_product(std::string product_id) { archive_product_cb_.raise(std::move(product_id)); }
void MainWindow::archive_product(const QString& product_id) { archive_product_cb_.raise(product_id.toStdString()); }

void MainWindow::on_upload_product_image_clicked(std::function<void(std::string)> handler) { upload_product_image_clicked_cb_.set(std::move(handler)); }
void MainWindow::raise_upload_product_image_clicked(std::string product_id) { upload_product_image_clicked_cb_.raise(std::move(product_id)); }
void MainWindow::upload_product_image_clicked(const QString& product_id) { upload_product_image_clicked_cb_.raise(product_id.toStdString()); }

void MainWindow::on_open_product_issue(std::function<void(std::string)> handler) { open_product_issue_cb_.set(std::move(handler)); }
void MainWindow::raise_open_product_issue(std::string product_id) { open_product_issue_cb_.raise(std::move(product_id)); }
void MainWindow::open_product_issue(const QString& product_id) { open_product_issue_cb_.raise(product_id.toStdString()); }

void MainWindow::on_open_product_page(std::function<void(std::string)> handler) { open_product_page_cb_.set(std::move(handler)); }
void MainWindow::raise_open_product_page(std::string product_id) { open_product_page_cb_.raise(std::move(product_id)); }
void MainWindow::open_product_page(const QString& product_id) { open_product_page_cb_.raise(product_id.toStdString()); }

void MainWindow::on_show_product_cards(std::function<void(std::string, std::string)> handler) { show_product_cards_cb_.set(std::move(handler)); }
void MainWindow::raise_show_product_cards(std::string product_id, std::string serial_id) { show_product_cards_cb_.raise(std::move(product_id), std::move(serial_id)); }
void MainWindow::show_product_cards(const QString& product_id, const QString& serial_id) { show_product_cards_cb_.raise(product_id.toStdString(), serial_id.toStdString()); }

void MainWindow::on_open_recipient_picker(std::function<void(int)> handler) { open_recipient_picker_cb_.set(std::move(handler)); }
void MainWindow::raise_open_recipient_picker(int card_index) { open_recipient_picker_cb_.raise(card_index); }
void MainWindow::open_recipient_picker(int card_index) { open_recipient_picker_cb_.raise(card_index); }

void MainWindow::on_recipient_search_changed(std::function<void(std::string)> handler) { recipient_search_changed_cb_.set(std::move(handler)); }
void MainWindow::raise_recipient_search_changed(std::string text) { recipient_search_changed_cb_.raise(std::move(text)); }
void MainWindow::recipient_search_changed(const QString& text) { recipient_search_changed_cb_.raise(text.toStdString()); }

void MainWindow::on_refresh_all(std::function<void()> handler) { refresh_all_cb_.set(std::move(handler)); }
void MainWindow::raise_refresh_all() { refresh_all_cb_.raise(); }
void MainWindow::refresh_all() { refresh_all_cb_.raise(); }

void MainWindow::on_search_changed(std::function<void(std::string)> handler) { search_changed_cb_.set(std::move(handler)); }
void MainWindow::raise_search_changed(std::string text) { search_changed_cb_.raise(std::move(text)); }
void MainWindow::search_changed(const QString& text) { search_changed_cb_.raise(text.toStdString()); }

void MainWindow::on_cancel_settings(std::function<void()> handler) { cancel_settings_cb_.set(std::move(handler)); }
void MainWindow::raise_cancel_settings() { cancel_settings_cb_.raise(); }
void MainWindow::cancel_settings() { cancel_settings_cb_.raise(); }

void MainWindow::on_open_settings(std::function<void()> handler) { open_settings_cb_.set(std::move(handler)); }
void MainWindow::raise_open_settings() { open_settings_cb_.raise(); }
void MainWindow::open_settings() { open_settings_cb_.raise(); }

void MainWindow::on_save_settings(std::function<void()> handler) { save_settings_cb_.set(std::move(handler)); }
void MainWindow::raise_save_settings() { save_settings_cb_.raise(); }
void MainWindow::save_settings() { save_settings_cb_.raise(); }

void MainWindow::on_clear_shopify_token(std::function<void()> handler) { clear_shopify_token_cb_.set(std::move(handler)); }
void MainWindow::raise_clear_shopify_token() { clear_shopify_token_cb_.raise(); }
void MainWindow::clear_shopify_token() { clear_shopify_token_cb_.raise(); }

void MainWindow::on_sync_cards_updated(std::function<void()> handler) { sync_cards_updated_cb_.set(std::move(handler)); }
void MainWindow::raise_sync_cards_updated() { sync_cards_updated_cb_.raise(); }
void MainWindow::sync_cards_updated() { sync_cards_updated_cb_.raise(); }

void MainWindow::on_tab_clicked(std::function<void(int)> handler) { tab_clicked_cb_.set(std::move(handler)); }
void MainWindow::raise_tab_clicked(int index) { tab_clicked_cb_.raise(index); }
void MainWindow::tab_clicked(int index) { tab_clicked_cb_.raise(index); }

void MainWindow::on_group_tile_clicked(std::function<void(std::string)> handler) { group_tile_clicked_cb_.set(std::move(handler)); }
void MainWindow::raise_group_tile_clicked(std::string key) { group_tile_clicked_cb_.raise(std::move(key)); }
void MainWindow::group_tile_clicked(const QString& key) { group_tile_clicked_cb_.raise(key.toStdString()); }

void MainWindow::on_undo_clicked(std::function<void()> handler) { undo_clicked_cb_.set(std::move(handler)); }
void MainWindow::raise_undo_clicked() { undo_clicked_cb_.raise(); }
void MainWindow::undo_clicked() { undo_clicked_cb_.raise(); }

void MainWindow::on_show_archived_clicked(std::function<void()> handler) { show_archived_clicked_cb_.set(std::move(handler)); }
void MainWindow::raise_show_archived_clicked() { show_archived_clicked_cb_.raise(); }
void MainWindow::show_archived_clicked() { show_archived_clicked_cb_.raise(); }


// ---- Callbacks the window handles itself ------------------------------------

void MainWindow::recipient_row_clicked(int card_index, const QString& recipient_key) {
    set_recipient_picker_open(false);
    raise_assign_recipient(card_index, recipient_key.toStdString());
}

void MainWindow::create_recipient_submitted(int card_index, const QString& name) {
    set_recipient_picker_open(false);
    raise_create_and_assign_recipient(card_index, name.toStdString());
}

void MainWindow::recipient_search_edited(const QString& text) { raise_recipient_search_changed(text.toStdString()); }

void MainWindow::close_recipient_picker() { set_recipient_picker_open(false); }

// ---- Routes ------------------------------------------------------------------

void MainWindow::search_box_edited(const QString& text) {
    set_search_text(text.toStdString());
    raise_search_changed(text.toStdString());
}

void MainWindow::refresh_all_button_clicked() {
    if (!refresh_all_busy_) {
        raise_refresh_all();
    }
}

void MainWindow::settings_save_clicked() {
    raise_save_settings();
    focus_key_handler();
}

void MainWindow::settings_cancel_clicked() {
    raise_cancel_settings();
    focus_key_handler();
}

void MainWindow::lookup_overlay_closed() {
    raise_close_product_lookup();
    focus_key_handler();
}

void MainWindow::lookup_overlay_picked(const QString& product_id, const QString& name, const QString& image_url) {
    raise_lookup_pick_product(product_id.toStdString(), name.toStdString(), lookup_card_index_,
                              image_url.toStdString());
    focus_key_handler();
}

void MainWindow::lookup_overlay_created(const QString& name, const QString& shopify_url) {
    raise_lookup_create_product(name.toStdString(), lookup_card_index_, shopify_url.toStdString());
    focus_key_handler();
}

void MainWindow::picker_close_sequence() {
    set_picker_search_text({});
    set_picker_create_open(false);
    set_picker_create_name({});
    close_recipient_picker();
}

int MainWindow::classify_key(int key, const QString& text, int modifiers) const {
    KeyPress press;
    press.key = key;
    press.text = text;
    press.shift = (modifiers & Qt::ShiftModifier) != 0;
    press.control = (modifiers & Qt::ControlModifier) != 0;
    press.alt = (modifiers & Qt::AltModifier) != 0;
    press.meta = (modifiers & Qt::MetaModifier) != 0;
    const KeyContext context{search_has_focus_, lookup_open_, settings_open_};
    return static_cast<int>(parvelo::classify_key(press, context));
}

void MainWindow::run_key_action(int action, const QString& text) {
    switch (static_cast<KeyAction>(action)) {
        case KeyAction::PreviousTab:
            raise_previous_tab();
            break;
        case KeyAction::NextTab:
            raise_next_tab();
            break;
        case KeyAction::Escape:
            raise_escape_pressed();
            break;
        case KeyAction::Home:
            raise_home_key_pressed();
            break;
        case KeyAction::End:
            raise_end_key_pressed();
            break;
        case KeyAction::RefreshAll:
            raise_refresh_all();
            break;
        case KeyAction::TypeToSearch:
            raise_type_to_search(text.toStdString());
            break;
        case KeyAction::PassOn:
            break;
    }
}

double MainWindow::card_list_end_content_y(double content_height) const {
    return parvelo::card_list_end_content_y(content_height, parvelo::card_view_height(group_cards_view_));
}

int MainWindow::card_view_height() const { return parvelo::card_view_height(group_cards_view_); }

QString MainWindow::connection_status_text(int status) const {
    return qtext(std::string(parvelo::connection_status_text(status)));
}

QString MainWindow::connection_status_color(int status) const {
    return qtext(parvelo::connection_status_color(status));
}

int MainWindow::toast_x(bool has_undo, bool is_error) const { return toast_geometry(has_undo, is_error).x; }

int MainWindow::toast_width(bool has_undo, bool is_error) const { return toast_geometry(has_undo, is_error).width; }

QString MainWindow::pending_edits_text(int count) const { return qtext(parvelo::pending_edits_text(count)); }

int MainWindow::search_box_width(int pending_edit_count) const {
    return parvelo::search_box_width(pending_edit_count);
}

QVariantMap MainWindow::card_tile_placement(int index, int list_width) const {
    const auto tile = parvelo::card_tile_placement(index, list_width);
    return {{QStringLiteral("x"), tile.x},
            {QStringLiteral("y"), tile.y},
            {QStringLiteral("width"), tile.width},
            {QStringLiteral("height"), tile.height}};
}

int MainWindow::card_grid_content_height(int row_count) const { return parvelo::card_grid_content_height(row_count); }

int MainWindow::view_area(bool grid_view, bool recipient_grid_view, bool product_detail_open) const {
    return static_cast<int>(parvelo::view_area(grid_view, recipient_grid_view, product_detail_open));
}

}  // namespace parvelo
