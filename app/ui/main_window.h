#pragma once
/** The main window as the program sees it: the one facade between the
 * dashboard controller and the QML.
 *
 * Every property, model and callback is one line of the tables in
 * window_tables.h. Every public property is a typed getter/setter pair
 * (`get_` / `set_` + name); writing the value a property already holds
 * notifies nobody. Every callback has a registration (`on_` + name) that
 * keeps one handler, and a raise; a callback raised from inside its own
 * handler does nothing. Models are replaced whole with `set_` + name; the
 * list models apply a replacement as row updates (row_model.h). What a card's
 * tile keeps (drafts, timers, open popups) lives in `card_row_states` by card
 * id, so it outlives the tile and any reset. `set_cards_row` replaces one row
 * in place.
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
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/callback.h"
#include "app/ui/card_row_state.h"
#include "app/ui/row_records.h"
#include "app/ui/ui_poster.h"
#include "app/ui/window_table_macros.h"
#include "app/ui/window_keys.h"
#include "app/ui/window_tables.h"

class QQmlEngine;
class QQuickWindow;
class QTimer;

namespace parvelo {

template <typename Row>
class RowModel;
struct KeyedRowPlan;

class MainWindow : public QObject {
    Q_OBJECT
    // The QML's typed handle (Core.MainWindow); only the program makes one.
    QML_NAMED_ELEMENT(MainWindow)
    QML_UNCREATABLE("The program makes the main window")
    PARVELO_WINDOW_TABLES(PARVELO_DECLARE_PROPERTY, PARVELO_DECLARE_MODEL, PARVELO_DECLARE_CALLBACK)
    Q_PROPERTY(int card_list_width READ get_card_list_width NOTIFY card_list_width_changed)
    Q_PROPERTY(parvelo::CardRowStateStore* card_row_states READ card_row_states CONSTANT)
    Q_PROPERTY(bool dialog_open READ dialog_open NOTIFY dialog_open_changed)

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

    /** Replaces one row of `cards` in place; an index past the end is ignored. */
    void set_cards_row(std::size_t index, CardData row);
    /** Replaces `cards` as `set_cards` does, its rows matched as `plan`
     *  (`plan_keyed_rows` over the keys of `get_cards()` and `rows`) says;
     *  the list the model held is handed back in `spent`. */
    void set_cards_planned(RowList<CardData> rows, const KeyedRowPlan& plan, RowList<CardData>& spent);
    /** Moves on with every change of `cards`, whoever made it. */
    [[nodiscard]] std::uint64_t cards_revision() const;

    /** What each card's tile keeps for it, by card id; follows `cards`, so a
     *  card that leaves the list drops its state. */
    [[nodiscard]] CardRowStateStore* card_row_states() const;

    /** Bound, not set: 798 while the product detail panel shows beside the
     *  cards, else 1128. */
    [[nodiscard]] int get_card_list_width() const;

    /** Bound, not set: the settings dialog, the product lookup, the Add
     *  Product or Add Product to Card dialog or the recipient picker is open.
     *  The open one owns the keyboard; the window's key rules stand aside. */
    [[nodiscard]] bool dialog_open() const;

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
    /** The recipient picker's close paths, the check of a new recipient's
     *  name and its form's "Create & Assign" (picker_rules.h). */
    Q_INVOKABLE void picker_close_sequence();
    Q_INVOKABLE bool recipient_name_usable(const QString& name) const;
    Q_INVOKABLE void picker_form_submitted();
    /** Key handler: classifies the key ... */
    Q_INVOKABLE parvelo::key_actions::KeyAction classify_key(int key, const QString& text, int modifiers) const;
    /** ... and, after the QML has scrolled for Home/End, raises its callback. */
    Q_INVOKABLE void run_key_action(parvelo::key_actions::KeyAction action, const QString& text);
    Q_INVOKABLE QString connection_status_text(int status) const;
    Q_INVOKABLE QString connection_status_color(int status) const;
    Q_INVOKABLE QString pending_edits_text(int count) const;

signals:
    void card_list_width_changed();
    void dialog_open_changed();
    /** Asks the QML to move the keyboard focus. */
    void key_handler_focus_requested();
    void search_focus_requested();

private:
    /** Stores `value` and emits `changed` when it differs from `field`; an equal value
     * notifies nobody. Says whether it changed, for setters that do more on a change. */
    template <typename T>
    bool update(T& field, T value, void (MainWindow::*changed)());

    void follow_dialog_open();
    void rearm_toast_timer();
    void toast_timed_out();

    QQuickWindow* view_ = nullptr;
    bool dialog_open_ = false;
    QTimer* toast_timer_ = nullptr;
    std::unique_ptr<CardRowStateStore> card_row_states_;
    std::shared_ptr<UiPoster::Link> link_;
};

}  // namespace parvelo
