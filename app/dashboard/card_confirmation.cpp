/*
 * Marks a card as just saved or just copied for a limited time, through fields in the window's row
 * state store. Both public functions go through one helper, which stores a deadline and raises the
 * flags; the saved kind also starts a timer that clears them.
 */
#include "app/dashboard/card_confirmation.h"

#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"

#include <QString>

#include <optional>

namespace parvelo {
namespace {

// Names of the store fields one kind uses; the saved names match the members the timer below
// resets.
struct Confirmation {
    const char* flag;
    const char* running;
    const char* deadline;
};

constexpr Confirmation saved_confirmation{"detail_saved", "saved_timer_running", "saved_timer_deadline"};
constexpr Confirmation copied_confirmation{"rx_copied", "copied_timer_running", "copied_timer_deadline"};

// The deadline a confirmation newly started, none when it was running already
// (or could not be set).
std::optional<qint64> confirm(DashboardContext& context, const std::string& card_id, const Confirmation& kind,
                              bool& shown) {
    shown = false;
    if (!usable_window(context.window)) return std::nullopt;
    CardRowStateStore* states = context.window->card_row_states();
    if (states == nullptr) return std::nullopt;
    const QString id = QString::fromStdString(card_id);
    const QString running_field = QString::fromLatin1(kind.running);
    std::optional<qint64> started;
    // A repeat while running keeps the first deadline: with a time of 2000 ms, calls at 1000 and
    // 2500 both end at 3000.
    if (!states->flag(id, running_field)) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            context.wall_clock().time_since_epoch());
        const qint64 deadline = (now + card_confirmation_time).count();
        // Stored before the running flag, so a failure here leaves neither flag raised without a
        // deadline.
        if (!states->set_number(id, QString::fromLatin1(kind.deadline), deadline)) return std::nullopt;
        (void)states->set_flag(id, running_field, true);
        started = deadline;
    }
    shown = states->set_flag(id, QString::fromLatin1(kind.flag), true);
    return started;
}

}  // namespace

bool confirm_card_saved(DashboardContext& context, const std::string& card_id) {
    bool shown = false;
    const auto started = confirm(context, card_id, saved_confirmation, shown);
    // The tile ends it at the deadline; so does this timer, for a card whose
    // tile is not made while the time runs.
    if (started) {
        context.start_timer(context.window, card_confirmation_time, [card_id, deadline = *started](MainWindow& window) {
            auto* states = window.card_row_states();
            if (states == nullptr) return;
            auto state = states->state_of(card_id);
            // The deadline identifies the run: if a later confirmation has replaced 3000 with
            // 3500, the older timer leaves it alone.
            if (state.saved_timer_deadline != deadline) return;
            state.detail_saved = false;
            state.saved_timer_running = false;
            state.saved_timer_deadline = 0;
            (void)states->set_state(card_id, state);
        });
    }
    return shown;
}

// Starts no timer, so the returned deadline is dropped and nothing here clears the flags.
bool confirm_rx_copied(DashboardContext& context, const std::string& card_id) {
    bool shown = false;
    (void)confirm(context, card_id, copied_confirmation, shown);
    return shown;
}

}  // namespace parvelo
