#pragma once
/** The handlers of archiving: archive, archive now, unarchive, undo and the
 *  "Show archived" switch. Each archives the card its row names by card id. */
#include "app/dashboard/dashboard_context.h"

#include <memory>

namespace parvelo {

class MainWindow;

void register_archive_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context);

void handle_archive_card_clicked(DashboardContext& context, int card_index);
void handle_archive_now_clicked(DashboardContext& context, int card_index);
void handle_unarchive_clicked(DashboardContext& context, int card_index);
void handle_undo_clicked(DashboardContext& context);
void handle_show_archived_clicked(DashboardContext& context);

}  // namespace parvelo
