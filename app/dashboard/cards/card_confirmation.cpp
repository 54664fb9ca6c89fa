/*
 * Shows the short "Saved" and "Copied!" confirmations by writing three fields of a card's row
 * state: a visible flag, a running flag and a deadline. Both kinds go through one helper, which
 * starts a deadline only when none is running and reports whether it did. For "Saved" a new
 * deadline also starts a timer that clears the three fields; "Copied!" starts no timer here. The
 * deadline doubles as the identity of a confirmation, so a late timer can tell its own from a
 * newer one.
 */
#include "app/dashboard/cards/card_confirmation.h"

#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"

#include <QString>

#include <optional>

namespace parvelo {
namespace {

// The row state fields of one confirmation, by the names the store looks them up under; they must
// match the store's field names.
struct Confirmation {
    const char* flag;
    const char* running;
    const char* deadline;
};

constexpr Confirmation saved_confirmation{"detail_saved", "saved_timer_running", "saved_timer_deadline"};
constexpr Confirmation copied_confirmation{"rx_copied", "copied_timer_running", "copied_timer_deadline"};

struct Confirmed {
    bool shown = false;
    /** The deadline this call started; none when the confirmation ran already. */
    std::optional<qint64> started;
};

// The default result, not shown and nothing started, covers a missing window, a missing store and
// a refused deadline.
Confirmed confirm(DashboardContext& context, const std::string& card_id, const Confirmation& kind) {
    if (!usable_window(context.window)) return {};
    CardRowStateStore* states = context.window->card_row_states();
    if (states == nullptr) return {};
    const QString id = QString::fromStdString(card_id);
    const QString running_field = QString::fromLatin1(kind.running);
    std::optional<qint64> started;
    if (!states->flag(id, running_field)) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            context.wall_clock().time_since_epoch());
        // With the wall clock at 10000 ms the deadline is 12000; the tile and the timer both go by
        // this number.
        const qint64 deadline = (now + card_confirmation_time).count();
        // The deadline is written before the running flag, so a refused write leaves no
        // confirmation marked as running without an end.
        if (!states->set_number(id, QString::fromLatin1(kind.deadline), deadline)) return {};
        (void)states->set_flag(id, running_field, true);
        started = deadline;
    }
    // The visible flag is set on a repeated success too, while `started` stays empty so that the
    // caller adds no second timer.
    return Confirmed{states->set_flag(id, QString::fromLatin1(kind.flag), true), started};
}

}  // namespace

bool confirm_card_saved(DashboardContext& context, const std::string& card_id) {
    const auto confirmed = confirm(context, card_id, saved_confirmation);
    // The tile ends it at the deadline; so does this timer, for a card whose
    // tile is not made while the time runs.
    if (!confirmed.started) return confirmed.shown;
    const qint64 deadline = *confirmed.started;
    context.start_timer(context.window, card_confirmation_time, [card_id, deadline](MainWindow& window) {
        auto* states = window.card_row_states();
        if (states == nullptr) return;
        auto state = states->state_of(card_id);
        // If the confirmation due at 12000 has ended and a new one runs to 14000, the timer of the
        // first finds 14000 here and leaves it alone.
        if (state.saved_timer_deadline != deadline) return;
        state.detail_saved = false;
        state.saved_timer_running = false;
        state.saved_timer_deadline = 0;
        (void)states->set_state(card_id, state);
    });
    return confirmed.shown;
}

bool confirm_rx_copied(DashboardContext& context, const std::string& card_id) {
    return confirm(context, card_id, copied_confirmation).shown;
}

}  // namespace parvelo
