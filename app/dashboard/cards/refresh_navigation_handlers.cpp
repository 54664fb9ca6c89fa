/*
 * Turns sync results, refresh requests, tab changes, searches, filter chips and the Escape key
 * into changes of the shared dashboard state, and redraws the window from that state. The usual
 * path is to change context.state, then run apply_filters, then redraw the products grid where the
 * product tab needs it. A refresh has two halves: handle_refresh_all and handle_refresh_card ask
 * for a sync pass and mark cards as refreshing, and end_requested_refreshes settles those marks
 * once a pass has ended. The window may be gone when a handler runs, so it is checked before it is
 * used.
 */
#include "app/dashboard/cards/refresh_navigation_handlers.h"

#include "common/log/log_line.h"

#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/card_text.h"
#include "app/dashboard/products/product_detail_handlers.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"

#include <utility>

namespace parvelo {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds tab_flash_time{300};
constexpr milliseconds back_toast_time{1500};

// Uses the window without a check, so callers must have made sure it is usable. The timer switches
// the flag off again after 300 ms.
void flash_tab(DashboardContext& context) {
    context.window->set_tab_switch_flash(true);
    context.start_timer(context.window, tab_flash_time, [](MainWindow& w) { w.set_tab_switch_flash(false); });
}

// The product detail panel belongs to the product group it was opened in;
// another tab shows its own cards at the list's full width.
void leave_tab(DashboardContext& context, ViewMode previous) {
    if (context.state.current_tab != previous) close_product_detail(context);
}

// The shared path of the previous and next tab keys. The state moves first, because leave_tab
// compares the old tab with the new one and the window is then set from the state.
void switch_to_tab(DashboardContext& context, ViewMode mode) {
    const ViewMode previous = context.state.current_tab;
    context.state.current_tab = mode;
    leave_tab(context, previous);
    if (!usable_window(context.window)) return;
    context.window->set_current_tab(static_cast<int>(mode));
    flash_tab(context);
    restore_tab_view(context);
    if (mode == ViewMode::ByProductShipped) refresh_products_grid(context);
}

}  // namespace

// Statuses are brought up to date on the full list before the filter pass, so that the filters
// work on the new values and not on those of the last pass.
void handle_sync_cards_updated(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    // The line keeps the wording log readers know; it counts the sync
    // result's rows, which reach the window's model only filtered.
    log_parts("[on_sync_cards_updated] reading w.get_cards() count=", context.card_list.all_cards.size());
    apply_shipment_statuses(context, context.card_list.all_cards, context.now_seconds());
    apply_filters(context);
    rebuild_status_chips(context);
    refresh_products_grid(context, true);
}

namespace {

// A refresh is answered by a sync pass; without a client that runs them (the
// offline one) no pass will come.
bool runs_passes(const CurrentClient& current) { return current.client && current.client->runs_sync_passes(); }

void show_refresh_all_idle(MainWindow& window) {
    window.set_refresh_all_label("Refresh all");
    window.set_refresh_all_busy(false);
}

}  // namespace

// Brings the rows in line with the refresh states kept in the context. `not_idle` may name the
// indexes of the rows that show something other than idle; null means that this is not known and
// each row has to be compared.
void show_refresh_book(DashboardContext& context, AllCards& rows, const std::vector<std::size_t>* not_idle) {
    // Most of the time no card waits or failed: then no card id is looked up,
    // and with the rows that show another state named, no other row is read.
    const bool none_waiting = context.state.refresh.empty();
    // With 500 rows, no waiting card and `not_idle` holding 3 and 40, just those two rows are set
    // back to idle. A list that leaves out a row would leave that row showing its old state.
    if (none_waiting && not_idle != nullptr) {
        for (const auto i : *not_idle) {
            (void)rows.update(i, [](CardData& row) { show_refresh_status(row, CardRefreshStatus::Idle); });
        }
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto status =
            none_waiting ? CardRefreshStatus::Idle : context.state.refresh_status_of(rows[i].card_id);
        // A row that already shows its state is left alone, which keeps updates to the rows that
        // really change.
        if (shows_refresh_status(rows[i], status)) continue;
        (void)rows.update(i, [status](CardData& row) { show_refresh_status(row, status); });
    }
}

// Ends what the refresh handlers began. The book is settled first and the rows are drawn from it
// afterwards; the other way round they would be drawn from the old states and go on showing
// "Refreshing...".
void end_requested_refreshes(DashboardContext& context, bool pass_succeeded,
                             const std::vector<std::size_t>* not_idle) {
    context.state.end_refreshes(pass_succeeded);
    show_refresh_book(context, context.card_list.all_cards, not_idle);
    // The button is reset only if "Refresh all" was waiting. The flag falls even without a usable
    // window, so it cannot carry over to a later pass.
    if (context.state.refresh_all_waiting) {
        context.state.refresh_all_waiting = false;
        if (usable_window(context.window)) show_refresh_all_idle(*context.window);
    }
}

// With a client that runs passes, the cards wait for the outcome; without one, the refresh is
// purely local and is over when this returns.
void handle_refresh_all(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    const auto current = context.current_client();
    const bool waits = runs_passes(*current);
    if (waits) {
        // Asked before any card is marked. When the request is refused, the handler leaves with
        // rows and button untouched, so nothing waits for a pass that was never started.
        if (auto requested = current->client->request_resync(); !requested) {
            log_line("[on_refresh_all] resync not requested: " + requested.error());
            show_status_toast(context.window, failure_toast_text("refresh the cards", failure_reason_of(requested.error())),
                              {.is_error = true}, context.toast_timer);
            return;
        }
    }
    const auto now = context.now_seconds();
    apply_shipment_statuses(context, context.card_list.all_cards, now);
    if (waits) {
        // Every card waits for the pass just asked for; its outcome ends them all.
        for (const auto& row : context.card_list.all_cards) {
            // Goes over the full list, so cards hidden by the current filters are marked too.
            context.state.set_refresh_status(row.card_id, CardRefreshStatus::Refreshing);
        }
        // This is what end_requested_refreshes looks at to give the button its normal label back;
        // without it the button would stay busy.
        context.state.refresh_all_waiting = true;
        window.set_refresh_all_label("Refreshing...");
        window.set_refresh_all_busy(true);
    } else {
        // Offline, the refresh is the local one below and ends here.
        context.state.refresh.clear();
        show_refresh_all_idle(window);
    }
    // No index list is passed, since the states were just changed and each row has to be compared.
    show_refresh_book(context, context.card_list.all_cards);
    // Promote first, then show what the store now says: a card due for
    // archiving must not stay drawn as pending.
    context.state.archive.promote_due_archives(now);
    show_archive_states(context, context.card_list.all_cards);
    apply_filters(context);
}

// Asks for a pass on behalf of one card. The card shows "Refreshing..." if the request was
// accepted and fails at once if it was refused or no client can run a pass.
void handle_refresh_card(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    // The index holds only for the rows as shown now, so everything from here on goes by the
    // card's id.
    const std::string card_id = row->card_id;
    const auto current = context.current_client();
    // Offline no pass will answer: the card fails at once instead of waiting for ever.
    const auto requested = runs_passes(*current) ? current->client->request_sync()
                                                 : std::expected<void, std::string>(std::unexpected("offline"));
    context.state.set_refresh_status(card_id, requested ? CardRefreshStatus::Refreshing : CardRefreshStatus::Failed);
    const auto now = context.now_seconds();
    const auto status = context.state.refresh_status_of(card_id);
    edit_cards(context, card_id, [&](CardData& card) {
        show_refresh_status(card, status);
        // The archive state is worked out again only for an accepted request; a failed one changes
        // just the refresh display.
        if (requested) {
            card.archive_state =
                static_cast<int>(context.state.archive.apply_shipment_status(card_id, card.shipment_status, now).state);
        }
    });
    apply_filters(context);
}

// The text goes into the state even without a usable window, so the search is kept.
void handle_search_changed(DashboardContext& context, const std::string& text) {
    context.state.set_search_text(text);
    if (!usable_window(context.window)) return;
    apply_filters(context);
    // An emptied search brings the full products grid back, which the filter pass alone does not
    // draw from the catalogue.
    if (text.empty() && context.state.current_tab == ViewMode::ByProductShipped) refresh_products_grid(context);
}

void handle_previous_tab(DashboardContext& context) {
    const int current = static_cast<int>(context.state.current_tab);
    // Adding 3 modulo 4 steps back one of the four tabs without going negative: from tab 2 to 5 %
    // 4 = 1, and from tab 0 round to 3.
    switch_to_tab(context, static_cast<ViewMode>((current + 3) % 4));
}

void handle_next_tab(DashboardContext& context) {
    const int current = static_cast<int>(context.state.current_tab);
    // Wraps at the end: from tab 3, 4 % 4 leads to tab 0.
    switch_to_tab(context, static_cast<ViewMode>((current + 1) % 4));
}

// Undoes one thing per press. An open recipient picker comes first and uses up the press, so the
// search, the panel and the filters behind it stay as they are.
void handle_escape_pressed(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    if (window.get_recipient_picker_open()) {
        window.set_recipient_picker_open(false);
        return;
    }
    // Read before handle_back, which may move to the first tab; leave_tab needs the old tab to
    // tell whether the product panel has to close.
    const ViewMode previous = context.state.current_tab;
    const auto action = context.state.handle_back(window.get_search_has_focus(), context.monotonic_clock());
    const char* toast = nullptr;
    switch (action) {
    // No toast and no redraw: the press only takes the focus out of the search field and hands the
    // keys back to the window's key handler.
    case BackAction::None:
        window.set_search_focused(false);
        window.focus_key_handler();
        return;
    case BackAction::SearchCleared:
        window.set_search_text("");
        window.set_search_focused(false);
        window.focus_key_handler();
        apply_filters(context);
        toast = "Search cleared";
        break;
    case BackAction::DetailClosed:
        close_product_detail(context);
        apply_filters(context);
        toast = "Back to grid";
        break;
    case BackAction::BackArmed: {
        // Nothing else is left to undo: the press clears the tab's chip
        // filters, so "Filters cleared" says what really happened.
        auto& tab = context.state.current_tab_state();
        // Only the current tab's filters go; the other tabs keep theirs. The chips are rebuilt as
        // well, or they would still look selected.
        tab.status_filter.clear();
        tab.purpose_filter.clear();
        rebuild_status_chips(context);
        apply_filters(context);
        toast = "Filters cleared";
        break;
    }
    case BackAction::ReturnedToFirstTab:
        leave_tab(context, previous);
        window.set_current_tab(0);
        flash_tab(context);
        restore_tab_view(context);
        toast = "Back to Status Updated";
        break;
    }
    // The filter pass draws the product grid from the cards' names alone; the
    // grid is drawn from the catalogue, as every other way back draws it.
    if (context.state.current_tab == ViewMode::ByProductShipped) refresh_products_grid(context, true);
    // Every case that gets here has set `toast`. A new action must set it too, or a null text
    // would be passed on.
    show_direct_toast(context.window, toast, {}, back_toast_time, context.toast_timer);
}

// Goes back one level at a time: with a group key selected, only the unit selection is cleared and
// the group stays open; otherwise the group and its detail panel close.
void handle_breadcrumb_back(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    if (!window.get_selected_group_key().empty()) {
        clear_unit_selection(context);
        apply_filters(context);
        return;
    }
    context.state.current_tab_state().close_group();
    close_product_detail(context);
    apply_filters(context);
    if (context.state.current_tab == ViewMode::ByProductShipped) refresh_products_grid(context);
}

void handle_toggle_card_details(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    // The new value is fixed before the edit, so it follows what the clicked row showed.
    const bool open = !row->details_open;
    edit_cards(context, row->card_id, [open](CardData& card) { card.details_open = open; });
    apply_filters(context);
}

// The old tab is read before select_tab moves the state. Clicking the tab that is already open
// therefore keeps the product panel, and unlike the tab keys a click does not flash.
void handle_tab_clicked(DashboardContext& context, int index) {
    const ViewMode previous = context.state.current_tab;
    const auto mode = context.state.select_tab(index);
    leave_tab(context, previous);
    log_parts("[on_tab_clicked] index=", index, " mode=", view_mode_name(mode),
              " all_cards_count=", context.card_list.all_cards.size());
    if (!usable_window(context.window)) return;
    context.window->set_current_tab(static_cast<int>(mode));
    restore_tab_view(context);
    if (mode == ViewMode::ByProductShipped) refresh_products_grid(context);
}

void handle_type_to_search(DashboardContext& context, const std::string& text) {
    // Keys such as Enter, Tab or Backspace can arrive as control characters, which must not end up
    // in the search text.
    if (text.empty() || has_control_character(text)) return;
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    // Appends to what the field holds: "le" there and "n" typed give "len". The field, the state
    // and the filters are then all brought to the same text.
    const std::string search = window.get_search_text() + text;
    window.set_search_text(search);
    window.set_search_focused(true);
    window.focus_search();
    context.state.set_search_text(search);
    apply_filters(context);
}

// The index covers three runs of chips: first the status labels, then one for archived cards, then
// the purposes. With five labels, 0 to 4 toggle a status, 5 the archived cards, and 6 and up a
// purpose.
void handle_status_chip_clicked(DashboardContext& context, int chip_index) {
    const auto& labels = status_chip_labels();
    if (chip_index >= 0 && chip_index < static_cast<int>(labels.size())) {
        context.state.toggle_status_filter(labels[static_cast<std::size_t>(chip_index)]);
    } else if (chip_index == static_cast<int>(labels.size())) {
        context.state.toggle_show_archived();
    } else {
        if (!usable_window(context.window)) return;
        const auto& chips = context.window->get_status_filters();
        // A negative index also falls into this branch and is turned away here, before it could be
        // cast to a huge position.
        if (chip_index < 0 || static_cast<std::size_t>(chip_index) >= chips.size()) return;
        // Copied out of the window's list, because that list is rebuilt further down.
        const std::string label = chips[static_cast<std::size_t>(chip_index)].label;
        if (label.empty()) return;
        context.state.toggle_purpose_filter(label);
    }
    if (!usable_window(context.window)) return;
    rebuild_status_chips(context);
    apply_filters(context);
}

// The window's callbacks share ownership of the context, so it lives at least as long as they stay
// registered.
void register_refresh_navigation_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context) {
    auto c = context;
    window.on_sync_cards_updated([c] { handle_sync_cards_updated(*c); });
    window.on_refresh_all([c] { handle_refresh_all(*c); });
    window.on_refresh_card([c](int index) { handle_refresh_card(*c, index); });
    window.on_search_changed([c](std::string text) { handle_search_changed(*c, text); });
    window.on_previous_tab([c] { handle_previous_tab(*c); });
    window.on_next_tab([c] { handle_next_tab(*c); });
    window.on_escape_pressed([c] { handle_escape_pressed(*c); });
    window.on_breadcrumb_back([c] { handle_breadcrumb_back(*c); });
    window.on_toggle_card_details([c](int index) { handle_toggle_card_details(*c, index); });
    window.on_tab_clicked([c](int index) { handle_tab_clicked(*c, index); });
    window.on_type_to_search([c](std::string text) { handle_type_to_search(*c, text); });
    window.on_status_chip_clicked([c](int index) { handle_status_chip_clicked(*c, index); });
}

}  // namespace parvelo
