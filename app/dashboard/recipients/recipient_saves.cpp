/*
 * Puts a panel field's opened state back after a save that did not happen. A row marked unassigned
 * is refused in two steps, first the restored value and then the error toast, and the true result
 * tells the caller to stop there.
 */
#include "app/dashboard/recipients/recipient_saves.h"

#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"

#include <QString>

namespace parvelo {

void reopen_panel_field(DashboardContext& context, const std::string& card_id, PanelField field,
                        const std::string& attempted, const std::string& previous) {
    if (!usable_window(context.window)) return;
    CardRowStateStore* states = context.window->card_row_states();
    if (states == nullptr) return;
    const QString id = QString::fromStdString(card_id);
    const QString name = QString::fromLatin1(field.opened_state);
    // The state still holds this save's text only if nothing replaced it since; a different text
    // belongs to a newer save and must stay.
    if (states->text(id, name) != QString::fromStdString(attempted)) return;
    (void)states->set_text(id, name, QString::fromStdString(previous));
}

bool refuse_without_recipient(DashboardContext& context, const CardData& row, PanelField field,
                              const std::string& attempted, const std::string& stored) {
    if (!row.is_unassigned) return false;
    reopen_panel_field(context, row.card_id, field, attempted, stored);
    show_status_toast(context.window, std::string(recipient_needed_text), {.is_error = true}, context.toast_timer);
    return true;
}

}  // namespace parvelo
