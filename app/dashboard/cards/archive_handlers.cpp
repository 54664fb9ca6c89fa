/*
 * Answers the archive buttons of the card rows, the undo button of the toast and the switch that
 * shows archived cards. The archive state lives in two places, the store in the context and the
 * rows of the window, and a handler that changes one brings the other into line before it calls
 * apply_filters. Archiving leaves the card's id in undo_card_ids, which the undo handler later
 * takes out.
 */
#include "app/dashboard/cards/archive_handlers.h"

#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"

#include <utility>

namespace parvelo {
namespace {

std::string archived_toast_text(const CardData& row) { return "Archived " + row.recipient_name + ". Undo?"; }

}  // namespace

void handle_archive_card_clicked(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = edit_cards_of_row(context, *context.window, card_index,
                                       [](CardData& card) { card.archive_state = archive_state_to_be_archived; });
    // Without a row there is no card id, so the store and the undo list stay as they were.
    if (!row) return;
    context.state.archive.archive_card(row->card_id, context.now_seconds());
    // Replaces the list, so undo reaches back to the latest archiving and no further.
    context.undo_card_ids = {row->card_id};
    apply_filters(context);
    show_status_toast(context.window, archived_toast_text(*row), {.has_undo = true}, context.toast_timer);
}

void handle_archive_now_clicked(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    // Has to be read before archive_now, which may change the state. Compared with the state held
    // afterwards, it tells a card archived by this press from one that was archived already.
    const bool was_pending = context.state.archive.archive_state_of(row->card_id) == ArchiveState::ToBeArchived;
    context.state.archive.archive_now(row->card_id);
    // The store archives only a pending card; the rows show what it holds.
    const auto held = context.state.archive.archive_state_of(row->card_id);
    const auto state = static_cast<int>(held);
    // The row gets the state the store reports, not the one asked for, so a refused request cannot
    // leave the two apart.
    edit_cards(context, row->card_id, [state](CardData& card) { card.archive_state = state; });
    apply_filters(context);
    // "Archived ... Undo?" only for a card this press archived.
    if (!was_pending || held != ArchiveState::Archived) return;
    context.undo_card_ids = {row->card_id};
    show_status_toast(context.window, archived_toast_text(*row), {.has_undo = true}, context.toast_timer);
}

void handle_unarchive_clicked(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = edit_cards_of_row(context, *context.window, card_index,
                                       [](CardData& card) { card.archive_state = archive_state_active; });
    if (!row) return;
    // The undo list is left alone here, and the toast offers no undo.
    context.state.archive.unarchive_card(row->card_id);
    apply_filters(context);
    show_status_toast(context.window, "Unarchived " + row->recipient_name, {}, context.toast_timer);
}

void handle_undo_clicked(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    context.window->set_toast_visible(false);
    context.window->set_toast_has_undo(false);
    // Empties the list while taking it, so a second press finds no ids and changes no card.
    const auto card_ids = std::exchange(context.undo_card_ids, {});
    for (const auto& card_id : card_ids) {
        context.state.archive.undo_archive(card_id);
        edit_cards(context, card_id, [](CardData& card) { card.archive_state = archive_state_active; });
    }
    // Once after the loop is enough, however many cards were brought back.
    apply_filters(context);
}

void handle_show_archived_clicked(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    // The flag changes first, so the chips and the filters are both redone under the new setting.
    context.state.toggle_show_archived();
    rebuild_status_chips(context);
    apply_filters(context);
}

void register_archive_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context) {
    // Each callback holds its own copy of the shared pointer, which keeps the context alive for as
    // long as the window keeps the callback.
    auto c = context;
    window.on_archive_card_clicked([c](int index) { handle_archive_card_clicked(*c, index); });
    window.on_archive_now_clicked([c](int index) { handle_archive_now_clicked(*c, index); });
    window.on_unarchive_clicked([c](int index) { handle_unarchive_clicked(*c, index); });
    window.on_undo_clicked([c] { handle_undo_clicked(*c); });
    window.on_show_archived_clicked([c] { handle_show_archived_clicked(*c); });
}

}  // namespace parvelo
