#include "app/dashboard/cards/card_note_handlers.h"

#include "common/log/log_line.h"
#include "common/text/debug_quote.h"
#include "common/text/trim.h"

#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/item_edits.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"

namespace parvelo {
namespace {

constexpr const char* unassigned_note_refusal = "Assign a recipient to this card before saving a note";

// The tile closes its editor as it raises the save; a note that was not
// stored opens it again for its card with what was typed.
void reopen_note_editor(MainWindow& window, const std::string& card_id, const std::string& text) {
    auto* states = window.card_row_states();
    if (states == nullptr) return;
    auto state = states->state_of(card_id);
    state.note_editing = true;
    state.note_draft = QString::fromStdString(text);
    (void)states->set_state(card_id, state);
}

}  // namespace

void handle_save_card_note(DashboardContext& context, int card_index, const std::string& text) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    const auto row = row_at(window, card_index);
    if (!row) return;
    const std::string card_id = row->card_id;
    // The tile keeps Save dimmed for these; a caller that raises anyway saves nothing.
    if (!note_draft_can_be_saved(text, row->latest_note)) return;
    // A card without a recipient lives only in the window: the store has no
    // card to hang the note on, so nothing is written.
    if (row->is_unassigned) {
        show_status_toast(context.window, unassigned_note_refusal, {.is_error = true}, context.toast_timer);
        reopen_note_editor(window, card_id, text);
        return;
    }

    const auto current = context.current_client();
    if (!current->client) {
        show_status_toast(context.window, failure_toast_text("save the note", FailureReason::offline),
                          {.is_error = true}, context.toast_timer);
        reopen_note_editor(window, card_id, text);
        return;
    }
    const auto outcome = dispatch_item_edit(*current->client, AddNote{.card_id = card_id, .content = text});
    if (!outcome.succeeded) {
        // The store's or the client's own text is for the log; the toast says
        // which failure it was, and the draft stays for another try.
        const std::string error = outcome.error.value_or("SQLite note write error: no reason given");
        log_parts("[note] card_id=", debug_quote(card_id), " not saved: ", error);
        show_status_toast(context.window, failure_toast_text("save the note", failure_reason_of(error)),
                          {.is_error = true}, context.toast_timer);
        reopen_note_editor(window, card_id, text);
        return;
    }

    edit_cards(context, card_id, [&text](CardData& card) { show_saved_note(card, text); });
    if (auto* states = window.card_row_states()) {
        auto state = states->state_of(card_id);
        state.note_editing = false;
        state.note_draft.clear();
        (void)states->set_state(card_id, state);
    }
    apply_filters(context);
}

bool note_draft_can_be_saved(std::string_view draft, std::string_view latest_note) {
    return !trim_unicode_space(draft).empty() && draft != latest_note;
}

void register_card_note_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context) {
    auto c = context;
    window.on_save_card_note([c](int index, std::string text) { handle_save_card_note(*c, index, text); });
}

}  // namespace parvelo
