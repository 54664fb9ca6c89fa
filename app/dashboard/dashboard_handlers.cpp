#include "app/dashboard/dashboard_handlers.h"

#include "app/dashboard/card_list.h"
#include "app/dashboard/card_text.h"
#include "app/dashboard/status_toast.h"
#include "app/dashboard/sync_results.h"
#include "app/ui/main_window.h"

#include <iostream>
#include <utility>

namespace parvelo {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds tab_flash_time{300};
constexpr milliseconds back_toast_time{1500};

// The card a callback's row index names, read once while the handler runs.
std::optional<CardData> row_at(const MainWindow& window, int card_index) {
    const auto& rows = window.get_cards();
    if (card_index < 0 || static_cast<std::size_t>(card_index) >= rows.size()) return std::nullopt;
    return rows[static_cast<std::size_t>(card_index)];
}

template <typename Edit>
void edit_cards(DashboardContext& context, const std::string& card_id, Edit edit) {
    for (auto& row : context.all_cards) {
        if (row.card_id == card_id) edit(row);
    }
}

// Applies each card's shipment status to its archive record with one save.
void apply_shipment_statuses(DashboardContext& context, std::vector<CardData>& rows, std::int64_t now) {
    std::vector<std::pair<std::string, std::string>> cards;
    cards.reserve(rows.size());
    for (const auto& row : rows) cards.emplace_back(row.card_id, row.shipment_status);
    const auto records = context.state.archive.apply_shipment_statuses(cards, now);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].archive_state = static_cast<int>(records[i].state);
}

// Draws each row as the archive store now holds it.
void show_archive_states(const DashboardContext& context, std::vector<CardData>& rows) {
    for (auto& row : rows) row.archive_state = static_cast<int>(context.state.archive.archive_state_of(row.card_id));
}

// The clipboard the context was given, the system one otherwise.
decltype(DashboardContext::clipboard) clipboard_of(const DashboardContext& context) {
    if (context.clipboard) return context.clipboard;
    return copy_text_to_clipboard;
}

void flash_tab(DashboardContext& context) {
    context.window->set_tab_switch_flash(true);
    context.start_timer(context.window, tab_flash_time, [](MainWindow& w) { w.set_tab_switch_flash(false); });
}

void switch_to_tab(DashboardContext& context, ViewMode mode) {
    context.state.current_tab = mode;
    if (!usable_window(context.window)) return;
    context.window->set_current_tab(static_cast<int>(mode));
    flash_tab(context);
    restore_tab_view(context);
    if (mode == ViewMode::ByProductShipped) refresh_products_grid(context);
}

std::string archived_toast_text(const CardData& row) { return "Archived " + row.recipient_name + ". Undo?"; }

}  // namespace

std::shared_ptr<DashboardContext> make_dashboard_context(MainWindow& window, std::shared_ptr<DataClient> client,
                                                         std::shared_ptr<SqliteStore> store,
                                                         std::optional<AppConfig> config,
                                                         std::optional<std::filesystem::path> archive_path) {
    auto context = std::make_shared<DashboardContext>();
    context->window = window.weak_handle();
    context->state = DashboardState(ArchiveStore::load(archive_path.value_or(ArchiveStore::default_path())));
    context->client = std::move(client);
    context->store = std::move(store);
    context->config = std::move(config);
    context->clipboard = copy_text_to_clipboard;
    return context;
}

void initial_fill(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    const auto snapshots = context.client ? context.client->list_cards() : std::vector<CardSnapshot>{};
    auto rows = rows_from_snapshots(context, snapshots, context.store_slug());
    apply_shipment_statuses(context, rows, context.now_seconds());
    // A card pending at the last run, or returned since, starts archived.
    context.state.archive.finalize_pending_archives();
    show_archive_states(context, rows);
    context.all_cards = std::move(rows);
    rebuild_status_chips(context);
    apply_filters(context);
}

void handle_sync_cards_updated(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    auto rows = context.window->get_cards();
    std::cerr << "[on_sync_cards_updated] reading w.get_cards() count=" << rows.size() << '\n';
    apply_shipment_statuses(context, rows, context.now_seconds());
    context.all_cards = std::move(rows);
    apply_filters(context);
    rebuild_status_chips(context);
    refresh_products_grid(context);
}

void handle_refresh_all(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    window.set_refresh_all_label("Refreshing...");
    window.set_refresh_all_busy(true);
    auto requested = context.client ? context.client->request_resync() : std::expected<void, std::string>{};
    if (requested) {
        const auto now = context.now_seconds();
        apply_shipment_statuses(context, context.all_cards, now);
        for (auto& row : context.all_cards) {
            row.refreshing = false;
            row.refresh_failed = false;
            row.retry_visible = false;
            row.refresh_label = "Refresh";
        }
        // Promote first, then show what the store now says: a card due for
        // archiving must not stay drawn as pending.
        context.state.archive.promote_due_archives(now);
        show_archive_states(context, context.all_cards);
        apply_filters(context);
    } else {
        show_status_toast(context.window, requested.error(), false, true, context.start_timer);
    }
    window.set_refresh_all_label("Refresh all");
    window.set_refresh_all_busy(false);
}

void handle_refresh_card(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    const std::string card_id = row->card_id;
    edit_cards(context, card_id, [](CardData& card) {
        card.refreshing = true;
        card.refresh_label = "Refreshing...";
        card.refresh_failed = false;
        card.retry_visible = false;
    });
    context.state.set_card_refreshing(card_id, true);
    apply_filters(context);
    auto requested = context.client ? context.client->request_sync() : std::expected<void, std::string>{};
    if (!requested) {
        context.state.set_card_refresh_failed(card_id, requested.error());
        edit_cards(context, card_id, [](CardData& card) {
            card.refreshing = false;
            card.refresh_label = "Refresh";
            card.refresh_failed = true;
            card.retry_visible = true;
        });
    } else {
        context.state.set_card_refreshing(card_id, false);
        const auto now = context.now_seconds();
        edit_cards(context, card_id, [&](CardData& card) {
            card.archive_state =
                static_cast<int>(context.state.archive.apply_shipment_status(card_id, card.shipment_status, now).state);
            card.refreshing = false;
            card.refresh_label = "Refresh";
            card.refresh_failed = false;
            card.retry_visible = false;
        });
    }
    if (usable_window(context.window)) apply_filters(context);
}

void handle_search_changed(DashboardContext& context, const std::string& text) {
    context.state.set_search_text(text);
    if (!usable_window(context.window)) return;
    apply_filters(context);
    if (text.empty() && context.state.current_tab == ViewMode::ByProductShipped) refresh_products_grid(context);
}

void handle_previous_tab(DashboardContext& context) {
    const int current = static_cast<int>(context.state.current_tab);
    switch_to_tab(context, static_cast<ViewMode>((current + 3) % 4));
}

void handle_next_tab(DashboardContext& context) {
    const int current = static_cast<int>(context.state.current_tab);
    switch_to_tab(context, static_cast<ViewMode>((current + 1) % 4));
}

void handle_escape_pressed(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    if (window.get_recipient_picker_open()) {
        window.set_recipient_picker_open(false);
        return;
    }
    const auto action = context.state.handle_back(window.get_search_has_focus(), context.monotonic_clock());
    const char* toast = nullptr;
    switch (action) {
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
        apply_filters(context);
        toast = "Back to grid";
        break;
    case BackAction::BackArmed: {
        // Nothing else is left to undo: the press clears the tab's chip
        // filters, so "Filters cleared" says what really happened.
        auto& tab = context.state.current_tab_state();
        tab.status_filter.clear();
        tab.purpose_filter.clear();
        rebuild_status_chips(context);
        apply_filters(context);
        toast = "Filters cleared";
        break;
    }
    case BackAction::ReturnedToFirstTab:
        window.set_current_tab(0);
        flash_tab(context);
        restore_tab_view(context);
        toast = "Back to Status Updated";
        break;
    }
    show_direct_toast(context.window, toast, false, std::nullopt, back_toast_time, context.start_timer);
}

void handle_breadcrumb_back(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    if (!window.get_selected_group_key().empty()) {
        window.set_selected_group_index(-1);
        window.set_selected_group_key("");
        apply_filters(context);
        return;
    }
    auto& tab = context.state.current_tab_state();
    tab.detail_open = false;
    tab.selected_id.reset();
    window.set_product_detail_open(false);
    apply_filters(context);
    if (context.state.current_tab == ViewMode::ByProductShipped) refresh_products_grid(context);
}

void handle_toggle_card_details(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    const bool open = !row->details_open;
    edit_cards(context, row->card_id, [open](CardData& card) { card.details_open = open; });
    apply_filters(context);
}

void handle_tab_clicked(DashboardContext& context, int index) {
    const auto mode = context.state.select_tab(index);
    std::cerr << "[on_tab_clicked] index=" << index << " mode=" << view_mode_name(mode)
              << " all_cards_count=" << context.all_cards.size() << '\n';
    if (!usable_window(context.window)) return;
    context.window->set_current_tab(static_cast<int>(mode));
    restore_tab_view(context);
    if (mode == ViewMode::ByProductShipped) refresh_products_grid(context);
}

void handle_type_to_search(DashboardContext& context, const std::string& text) {
    if (text.empty() || has_control_character(text)) return;
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    const std::string search = window.get_search_text() + text;
    window.set_search_text(search);
    window.set_search_focused(true);
    window.focus_search();
    context.state.set_search_text(search);
    apply_filters(context);
}

void handle_status_chip_clicked(DashboardContext& context, int chip_index) {
    const auto& labels = status_chip_labels();
    if (chip_index >= 0 && chip_index < static_cast<int>(labels.size())) {
        context.state.toggle_status_filter(labels[static_cast<std::size_t>(chip_index)]);
    } else if (chip_index == static_cast<int>(labels.size())) {
        context.state.toggle_show_archived();
    } else {
        if (!usable_window(context.window)) return;
        const auto& chips = context.window->get_status_filters();
        if (chip_index < 0 || static_cast<std::size_t>(chip_index) >= chips.size()) return;
        const std::string label = chips[static_cast<std::size_t>(chip_index)].label;
        if (label.empty()) return;
        context.state.toggle_purpose_filter(label);
    }
    if (!usable_window(context.window)) return;
    rebuild_status_chips(context);
    apply_filters(context);
}

void handle_archive_card_clicked(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    context.state.archive.archive_card(row->card_id, context.now_seconds());
    edit_cards(context, row->card_id, [](CardData& card) { card.archive_state = archive_state_to_be_archived; });
    context.undo_card_ids = {row->card_id};
    apply_filters(context);
    show_status_toast(context.window, archived_toast_text(*row), true, false, context.start_timer);
}

void handle_archive_now_clicked(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    context.state.archive.archive_now(row->card_id);
    // The store archives only a pending card; the rows show what it holds.
    const auto state = static_cast<int>(context.state.archive.archive_state_of(row->card_id));
    edit_cards(context, row->card_id, [state](CardData& card) { card.archive_state = state; });
    context.undo_card_ids = {row->card_id};
    apply_filters(context);
    show_status_toast(context.window, archived_toast_text(*row), true, false, context.start_timer);
}

void handle_unarchive_clicked(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    context.state.archive.unarchive_card(row->card_id);
    edit_cards(context, row->card_id, [](CardData& card) { card.archive_state = archive_state_active; });
    apply_filters(context);
    show_status_toast(context.window, "Unarchived " + row->recipient_name, false, false, context.start_timer);
}

void handle_undo_clicked(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    context.window->set_toast_visible(false);
    context.window->set_toast_has_undo(false);
    const auto card_ids = std::exchange(context.undo_card_ids, {});
    for (const auto& card_id : card_ids) {
        context.state.archive.undo_archive(card_id);
        edit_cards(context, card_id, [](CardData& card) { card.archive_state = archive_state_active; });
    }
    apply_filters(context);
}

void handle_copy_email(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    const auto clipboard = clipboard_of(context);
    if (auto copied = clipboard(row->email); copied) {
        show_direct_toast(context.window, "Copied to clipboard", false, false, back_toast_time, context.start_timer);
    } else {
        show_status_toast(context.window, copied.error(), false, true, context.start_timer);
    }
}

void handle_copy_rx(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    const auto clipboard = clipboard_of(context);
    (void)clipboard("OD " + row->vision_rx_od + " / OS " + row->vision_rx_os);
}

void handle_show_archived_clicked(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    context.state.toggle_show_archived();
    rebuild_status_chips(context);
    apply_filters(context);
}

void register_dashboard_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context) {
    // Each handler keeps the context alive; the context holds only a weak
    // link back to the window, so nothing here keeps the window alive.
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
    window.on_archive_card_clicked([c](int index) { handle_archive_card_clicked(*c, index); });
    window.on_archive_now_clicked([c](int index) { handle_archive_now_clicked(*c, index); });
    window.on_unarchive_clicked([c](int index) { handle_unarchive_clicked(*c, index); });
    window.on_undo_clicked([c] { handle_undo_clicked(*c); });
    window.on_show_archived_clicked([c] { handle_show_archived_clicked(*c); });
    window.on_copy_email([c](int index) { handle_copy_email(*c, index); });
    window.on_copy_rx([c](int index) { handle_copy_rx(*c, index); });
}

}  // namespace parvelo
