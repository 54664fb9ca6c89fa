#pragma once
/** The handlers that copy a card's texts to the clipboard or open its links. */
#include "app/dashboard/dashboard_context.h"

#include <memory>

namespace parvelo {

class MainWindow;

void register_clipboard_link_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context);

void handle_copy_email(DashboardContext& context, int card_index);
void handle_copy_rx(DashboardContext& context, int card_index);

}  // namespace parvelo
