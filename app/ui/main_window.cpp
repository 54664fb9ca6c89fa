/*
 * Implements the facade between the program and the QML window. Macros expanded over the window
 * tables write the plain getters, setters, models and callbacks; the hand-written setters add a
 * follow-up, such as the bound list width, the toast countdown or the picker's clean-up. Program
 * values are stored in Qt types and reach the QML through change signals, while user actions come
 * back through invokable methods that raise the program's handlers. `create` makes the facade
 * first and hands it to the QML root, and `run` then shows that window. The destructor cuts off
 * the posters before it deletes the view.
 */
#include "app/ui/main_window.h"
#include "app/ui/ui_poster_link.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QUrl>

#include <mutex>
#include <utility>

#include "app/ui/picker_rules.h"
#include "app/ui/row_model.h"
#include "app/ui/window_geometry.h"
#include "app/ui/window_keys.h"
#include "app/ui/window_texts.h"

// The type registration that qt_add_qml_module generates for Parvelo.Core.
void qml_register_types_Parvelo_Core();

namespace parvelo {

namespace {

constexpr int default_toast_timeout_ms = 5000;

QString qtext(const std::string& value) { return QString::fromStdString(value); }

// Conversions between the window's stored values and the program's and the
// QML's views of them.
std::string api_value(const QString& value) { return value.toStdString(); }
// Kinds that need no conversion still have an overload, because the property macro calls these
// functions by name whatever the kind. A new kind needs an overload in each of the three sets:
// `api_value`, `stored_value` and `qml_value`.
bool api_value(bool value) { return value; }
int api_value(int value) { return value; }
UiImage api_value(const UiImage& value) { return value; }
std::vector<std::string> api_value(const QStringList& value) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(value.size()));
    for (const auto& item : value) {
        out.push_back(item.toStdString());
    }
    return out;
}

// The way in: what a setter receives from the program becomes the Qt type the field holds, so the
// later comparison in `update` is between two stored values.
QString stored_value(const std::string& value) { return QString::fromStdString(value); }
bool stored_value(bool value) { return value; }
int stored_value(int value) { return value; }
UiImage stored_value(UiImage value) { return value; }
QStringList stored_value(const std::vector<std::string>& value) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(value.size()));
    for (const auto& item : value) {
        out.append(QString::fromStdString(item));
    }
    return out;
}

QString qml_value(const QString& value) { return value; }
bool qml_value(bool value) { return value; }
int qml_value(int value) { return value; }
QStringList qml_value(const QStringList& value) { return value; }
// The QML gets an image as a map, so its bindings read the parts by name.
QVariantMap qml_value(const UiImage& value) { return to_variant_map(value); }

}  // namespace

template <typename T>
bool MainWindow::update(T& field, T value, void (MainWindow::*changed)()) {
    // An equal value stops here, before any signal. That also ends loops in which a QML writer
    // answers a change by writing the same value back.
    if (value == field) {
        return false;
    }
    // The field is written before the signal goes out, since slots and bindings run inside the
    // emit and read the property through its getter.
    field = std::move(value);
    emit (this->*changed)();
    return true;
}

// A stored setter stores and notifies only when the value really changes; the
// QML-side writers of window-written properties go through the same setter.
#define PARVELO_DEFINE_SETTER_stored(name, kind)                                       \
    void MainWindow::set_##name(PARVELO_API_TYPE_##kind value) {                       \
        update(name##_, stored_value(std::move(value)), &MainWindow::name##_changed);  \
    }
// Empty, because a property marked custom has its setter written out further down. A table line
// marked custom without such a setter compiles here but fails to link once something calls it.
#define PARVELO_DEFINE_SETTER_custom(name, kind)
#define PARVELO_DEFINE_QML_SETTER_program(name, kind)
// The QML's write is converted and passed to the public setter, so it gets the same equality check
// and the same follow-up as a write by the program.
#define PARVELO_DEFINE_QML_SETTER_shared(name, kind) \
    void MainWindow::qml_set_##name(PARVELO_QML_TYPE_##kind value) { set_##name(api_value(value)); }
#define PARVELO_DEFINE_QML_SETTER_window PARVELO_DEFINE_QML_SETTER_shared

// Pastes the table's `setter` and `writers` words onto macro names, which picks the stored or
// custom setter and decides whether the QML gets a writer at all.
#define PARVELO_DEFINE_PROPERTY(name, kind, initial, writers, setter)                      \
    PARVELO_API_TYPE_##kind MainWindow::get_##name() const { return api_value(name##_); }  \
    PARVELO_QML_TYPE_##kind MainWindow::qml_##name() const { return qml_value(name##_); }  \
    PARVELO_DEFINE_SETTER_##setter(name, kind) PARVELO_DEFINE_QML_SETTER_##writers(name, kind)

#define PARVELO_DEFINE_MODEL(name, Row)                                                        \
    const RowList<Row>& MainWindow::get_##name() const { return name##_->rows(); }             \
    void MainWindow::set_##name(RowList<Row> rows) { name##_->set_rows(std::move(rows)); }     \
    QAbstractItemModel* MainWindow::qml_##name() const { return name##_.get(); }

#define PARVELO_DEFINE_CALLBACK(...) PARVELO_WITH_CALLBACK_NAME(PARVELO_DEFINE_CALLBACK_I, __VA_ARGS__)
// Makes three methods for each callback: `on_` registers the handler, `raise_` is the C++ way in,
// and the method with the bare name is the QML's. The last two go through the same callback
// object, so the handler cannot tell a raise from C++ from one by the QML.
#define PARVELO_DEFINE_CALLBACK_I(name, ...)                                                              \
    void MainWindow::on_##name(std::function<void(PARVELO_PARAMS(PARVELO_PARAM_API, __VA_ARGS__))> handler) { \
        name##_cb_.set(std::move(handler));                                                               \
    }                                                                                                     \
    void MainWindow::raise_##name(PARVELO_PARAMS(PARVELO_PARAM_API, __VA_ARGS__)) {                       \
        name##_cb_.raise(PARVELO_PARAMS(PARVELO_PARAM_MOVE, __VA_ARGS__));                                \
    }                                                                                                     \
    void MainWindow::name(PARVELO_PARAMS(PARVELO_PARAM_QML, __VA_ARGS__)) {                               \
        name##_cb_.raise(PARVELO_PARAMS(PARVELO_PARAM_FROM_QML, __VA_ARGS__));                            \
    }

// Swallows a table line. It lets a walk over the tables pick out one sort of entry, as the
// constructor does for the models.
#define PARVELO_SKIP_ROW(...)

// The tables take their macros in the order properties, models, callbacks.
PARVELO_WINDOW_TABLES(PARVELO_DEFINE_PROPERTY, PARVELO_DEFINE_MODEL, PARVELO_DEFINE_CALLBACK)

void MainWindow::set_cards_row(std::size_t index, CardData row) { cards_->set_row(index, std::move(row)); }

void MainWindow::set_cards_planned(RowList<CardData> rows, const KeyedRowPlan& plan, RowList<CardData>& spent) {
    cards_->set_rows(std::move(rows), &spent, &plan);
}

std::uint64_t MainWindow::cards_revision() const { return cards_->revision(); }

CardRowStateStore* MainWindow::card_row_states() const { return card_row_states_.get(); }

// ---- Construction ----------------------------------------------------------

MainWindow::MainWindow() : link_(std::make_shared<UiPoster::Link>()) {
    // Posters share this link rather than the window, so one that outlives the window still has
    // valid memory to look at and finds a null pointer there.
    link_->window = this;
// The unique_ptr is the one owner of each model. C++ ownership keeps the QML engine's garbage
// collector from deleting it a second time.
#define PARVELO_MAKE_MODEL(name, Row)            \
    name##_ = std::make_unique<RowModel<Row>>(); \
    QQmlEngine::setObjectOwnership(name##_.get(), QQmlEngine::CppOwnership);
    PARVELO_WINDOW_TABLES(PARVELO_SKIP_ROW, PARVELO_MAKE_MODEL, PARVELO_SKIP_ROW)
#undef PARVELO_MAKE_MODEL
    card_row_states_ = std::make_unique<CardRowStateStore>();
    // Needs `cards_`, so the store can only be connected after the models above are made.
    card_row_states_->follow(*cards_);
    QQmlEngine::setObjectOwnership(card_row_states_.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // A child of the window, deleted with it by QObject; that is why a plain pointer is enough.
    toast_timer_ = new QTimer(this);
    toast_timer_->setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, which is 250 ms of a 5000 ms countdown;
    // the precise type keeps to milliseconds.
    toast_timer_->setTimerType(Qt::PreciseTimer);
    toast_timer_->setInterval(default_toast_timeout_ms);
    connect(toast_timer_, &QTimer::timeout, this, &MainWindow::toast_timed_out);
    // These five signals must match the five flags read in `follow_dialog_open`. A dialog added to
    // one list only would leave `dialog_open` stale or out of the sum.
    for (auto changed : {&MainWindow::settings_open_changed, &MainWindow::lookup_open_changed,
                         &MainWindow::add_product_open_changed, &MainWindow::add_to_card_open_changed,
                         &MainWindow::recipient_picker_open_changed}) {
        connect(this, changed, this, &MainWindow::follow_dialog_open);
    }
}

MainWindow::~MainWindow() {
    {
        // From here on no thread can queue work for this window.
        std::lock_guard lock(link_->mutex);
        // Cleared under the link's mutex, so a thread that holds the mutex while it uses the
        // pointer cannot see the window vanish halfway.
        link_->window = nullptr;
    }
    // The QML tree reads the facade and its models; it goes first.
    delete view_;
    view_ = nullptr;
}

std::expected<std::unique_ptr<MainWindow>, std::string> MainWindow::create(QQmlEngine& engine) {
    const std::string failure = "Failed to create the main window: ";
    // Checked first, since Qt Quick windows cannot be made without a QGuiApplication. This way the
    // caller gets an error value instead of an abort inside Qt.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return std::unexpected(failure + "no GUI application");
    }
    // The offscreen platform has no GL context to give; Qt Quick's software
    // renderer draws the same window there.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") &&
        qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        // Qt takes the graphics API only before the first Quick window is made, so this has to
        // come before the component is created. A backend named in the environment is left to win.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    // Nothing else refers to the generated registration of Parvelo.Core, and
    // a static library's unreferenced object is left out of the program; this
    // reference keeps it in, so the engine finds the module's types.
    volatile auto keep_core_types = &qml_register_types_Parvelo_Core;
    static_cast<void>(keep_core_types);
    auto window = std::make_unique<MainWindow>();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Parvelo/Ui/dashboard.qml")));
    if (component.isError()) {
        return std::unexpected(failure + component.errorString().trimmed().toStdString());
    }
    // `shell` is set as an initial property, before the root's bindings are first evaluated, so
    // they do not run against a missing facade. The facade therefore has to exist before the QML
    // does.
    QObject* root = component.createWithInitialProperties(
        {{QStringLiteral("shell"), QVariant::fromValue(static_cast<QObject*>(window.get()))}});
    if (root == nullptr) {
        return std::unexpected(failure + component.errorString().trimmed().toStdString());
    }
    auto* quick = qobject_cast<QQuickWindow*>(root);
    if (quick == nullptr) {
        // The caller owns what the component creates. The root has to go now, while the facade its
        // bindings read is still alive; `window` is destroyed only on return.
        delete root;
        return std::unexpected(failure + "the root component is not a window");
    }
    QQmlEngine::setObjectOwnership(quick, QQmlEngine::CppOwnership);
    // From here on the facade's destructor deletes the view.
    window->view_ = quick;
    return window;
}

std::expected<void, std::string> MainWindow::run() {
    if (view_ == nullptr) {
        return std::unexpected(std::string("The main window has no view"));
    }
    view_->show();
    // By Qt's default the loop ends with 0 when the last visible window is closed. An exit with
    // another code, say 3, gives the error "The event loop ended with status 3".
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

void MainWindow::set_product_detail_open(bool value) {
    // The width is bound to two flags, so it is taken before the store and compared after it.
    // Opening the detail panel beside the cards goes from 1128 to 798 and notifies; if the other
    // flag keeps the width the same, only this property's own signal goes out.
    const int width = get_card_list_width();
    if (update(product_detail_open_, value, &MainWindow::product_detail_open_changed) &&
        get_card_list_width() != width) {
        emit card_list_width_changed();
    }
}

void MainWindow::set_grid_view(bool value) {
    const int width = get_card_list_width();
    if (update(grid_view_, value, &MainWindow::grid_view_changed) && get_card_list_width() != width) {
        emit card_list_width_changed();
    }
}

bool MainWindow::dialog_open() const { return dialog_open_; }

void MainWindow::follow_dialog_open() {
    // Worked out afresh from the flags rather than counted. Closing one dialog while another is
    // open leaves the result true, and `update` then stays silent.
    const bool open = settings_open_ || lookup_open_ || add_product_open_ || add_to_card_open_ || recipient_picker_open_;
    update(dialog_open_, open, &MainWindow::dialog_open_changed);
}

// ---- Status toast ------------------------------------------------------------
//
// Each toast the program shows gets its own countdown: showing one (even
// over a visible toast) or changing what a visible toast says restarts the
// timer, so the countdown of an earlier toast never hides a later one early.
// A toast with Undo is never timed out by the window.

void MainWindow::rearm_toast_timer() {
    if (toast_visible_ && !toast_has_undo_) {
        // Starting a running QTimer begins its full interval again, which is what gives a changed
        // toast a whole countdown.
        toast_timer_->start();
    } else {
        toast_timer_->stop();
    }
}

// Goes through the setter, so the QML hears that the toast is gone.
void MainWindow::toast_timed_out() { set_toast_visible(false); }

void MainWindow::set_toast_timer_interval(int milliseconds) { toast_timer_->setInterval(milliseconds); }
int MainWindow::toast_timer_interval() const { return toast_timer_->interval(); }
bool MainWindow::toast_timer_running() const { return toast_timer_->isActive(); }
int MainWindow::toast_timer_remaining_ms() const { return toast_timer_->remainingTime(); }

void MainWindow::set_toast_visible(bool value) {
    // Does not use `update`, because an equal value still matters here: true over true restarts
    // the countdown without a signal, false over false does nothing.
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

void MainWindow::set_toast_text(std::string value) {
    // A text set while the toast is hidden starts no timer; the countdown begins when the toast is
    // shown.
    if (update(toast_text_, QString::fromStdString(value), &MainWindow::toast_text_changed) && toast_visible_) {
        rearm_toast_timer();
    }
}

void MainWindow::set_toast_is_error(bool value) {
    if (update(toast_is_error_, value, &MainWindow::toast_is_error_changed) && toast_visible_) {
        rearm_toast_timer();
    }
}

void MainWindow::set_toast_has_undo(bool value) {
    // On a visible toast, gaining Undo stops the countdown and losing it starts a full one.
    if (update(toast_has_undo_, value, &MainWindow::toast_has_undo_changed) && toast_visible_) {
        rearm_toast_timer();
    }
}

// ---- Callbacks the window handles itself ------------------------------------

void MainWindow::recipient_row_clicked(int card_index, const QString& recipient_key) {
    // Closed before the raise, so a handler that opens the picker again is not undone by this
    // line.
    set_recipient_picker_open(false);
    raise_assign_recipient(card_index, recipient_key.toStdString());
}

void MainWindow::create_recipient_submitted(int card_index, const QString& name) {
    set_recipient_picker_open(false);
    raise_create_and_assign_recipient(card_index, name.toStdString());
}

void MainWindow::recipient_search_edited(const QString& text) { raise_recipient_search_changed(text.toStdString()); }

void MainWindow::close_recipient_picker() { set_recipient_picker_open(false); }

void MainWindow::set_recipient_picker_open(bool value) {
    // The clean-up hangs on the change from open to closed, so it runs once however the picker was
    // closed, and a second close does nothing.
    if (update(recipient_picker_open_, value, &MainWindow::recipient_picker_open_changed) && !value) {
        picker_rules::picker_closed(*this);
    }
}

bool MainWindow::recipient_name_usable(const QString& name) const {
    return picker_rules::recipient_name_usable(name.toStdString());
}

void MainWindow::picker_form_submitted() { picker_rules::form_submitted(*this); }

void MainWindow::picker_close_sequence() { picker_rules::close_sequence(*this); }

// ---- Routes ------------------------------------------------------------------

void MainWindow::search_box_edited(const QString& text) {
    // Stored first, so a handler that reads `get_search_text` finds the text it was called with.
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
    // Comes after the raise, so the focus request has the last word over what the handler did.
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

KeyAction MainWindow::classify_key(int key, const QString& text, int modifiers) const {
    KeyPress press;
    press.key = key;
    press.text = text;
    press.shift = (modifiers & Qt::ShiftModifier) != 0;
    press.control = (modifiers & Qt::ControlModifier) != 0;
    press.alt = (modifiers & Qt::AltModifier) != 0;
    press.meta = (modifiers & Qt::MetaModifier) != 0;
    // The search field is the window's own: its keys follow the window's rules.
    const QQuickItem* focused = view_ == nullptr ? nullptr : view_->activeFocusItem();
    // Qt keeps these item classes private, so they are recognised by class name; `inherits` also
    // accepts types derived from them.
    const bool text_input = focused != nullptr &&
                            (focused->inherits("QQuickTextInput") || focused->inherits("QQuickTextEdit"));
    const KeyContext context{
        .search_has_focus = search_has_focus_,
        .dialog_open = dialog_open_,
        .field_has_focus = text_input && !search_has_focus_,
    };
    return parvelo::classify_key(press, context);
}

// Only TypeToSearch uses `text`. PassOn raises nothing.
void MainWindow::run_key_action(KeyAction action, const QString& text) {
    switch (action) {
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

// The `parvelo::` prefix is needed: without it the name would find this member again and the call
// would recurse.
QString MainWindow::connection_status_text(int status) const {
    return qtext(std::string(parvelo::connection_status_text(status)));
}

QString MainWindow::connection_status_color(int status) const {
    return qtext(parvelo::connection_status_color(status));
}

QString MainWindow::pending_edits_text(int count) const { return qtext(parvelo::pending_edits_text(count)); }

}  // namespace parvelo
