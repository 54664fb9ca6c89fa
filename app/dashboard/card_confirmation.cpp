#include "app/dashboard/card_confirmation.h"

#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"

#include <QString>

namespace parvelo {
namespace {

bool confirm(DashboardContext& context, const std::string& card_id, const char* flag, const char* running,
             const char* deadline) {
    if (!usable_window(context.window)) return false;
    CardRowStateStore* states = context.window->card_row_states();
    if (states == nullptr) return false;
    const QString id = QString::fromStdString(card_id);
    const QString running_field = QString::fromLatin1(running);
    if (!states->flag(id, running_field)) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            context.wall_clock().time_since_epoch());
        if (!states->set_number(id, QString::fromLatin1(deadline), (now + card_confirmation_time).count())) {
            return false;
        }
        (void)states->set_flag(id, running_field, true);
    }
    return states->set_flag(id, QString::fromLatin1(flag), true);
}

}  // namespace

bool confirm_card_saved(DashboardContext& context, const std::string& card_id) {
    return confirm(context, card_id, "detail_saved", "saved_timer_running", "saved_timer_deadline");
}

bool confirm_rx_copied(DashboardContext& context, const std::string& card_id) {
    return confirm(context, card_id, "rx_copied", "copied_timer_running", "copied_timer_deadline");
}

}  // namespace parvelo
