/*
 * Copies a card's e-mail address or its OD/OS line to the clipboard and reports how that went.
 * Both handlers find the row by its index, do nothing when there is no such row, and take the copy
 * function from clipboard_of. They differ in the answer: the address reports success and failure
 * through toasts, while the Rx copy only marks its card as copied.
 */
#include "app/dashboard/cards/clipboard_link_handlers.h"

#include "app/dashboard/card_edits.h"
#include "app/dashboard/cards/card_confirmation.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"

namespace parvelo {
namespace {

constexpr std::chrono::milliseconds copied_toast_time{1500};
constexpr const char* no_email_text = "This card has no e-mail address to copy";

// A function set on the context wins over the platform one. It is looked up at each copy, so one
// set after the handlers were registered still takes effect, which the tests rely on.
decltype(DashboardContext::clipboard) clipboard_of(const DashboardContext& context) {
    if (context.clipboard) return context.clipboard;
    return copy_text_to_clipboard;
}

}  // namespace

void handle_copy_email(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    // An empty copy would wipe what the user had on the clipboard.
    if (row->email.empty()) {
        show_status_toast(context.window, no_email_text, {.is_error = true}, context.toast_timer);
        return;
    }
    const auto clipboard = clipboard_of(context);
    if (auto copied = clipboard(row->email); copied) {
        show_direct_toast(context.window, "Copied to clipboard", {.has_undo = false}, copied_toast_time,
                          context.toast_timer);
    } else {
        show_status_toast(context.window, copied.error(), {.is_error = true}, context.toast_timer);
    }
}

void handle_copy_rx(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    const auto clipboard = clipboard_of(context);
    // "Copied!" only for a copy that reached the clipboard; a failure shows nothing.
    if (clipboard("OD " + row->vision_rx_od + " / OS " + row->vision_rx_os)) confirm_rx_copied(context, row->card_id);
}

// Each lambda holds its own shared pointer, so the context outlives every callback the window may
// still run.
void register_clipboard_link_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context) {
    auto c = context;
    window.on_copy_email([c](int index) { handle_copy_email(*c, index); });
    window.on_copy_rx([c](int index) { handle_copy_rx(*c, index); });
}

}  // namespace parvelo
