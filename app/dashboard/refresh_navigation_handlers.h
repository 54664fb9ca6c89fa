#pragma once
/** The handlers of syncing and refreshing, tabs, search, chips and going back:
 *  what changes the cards shown without changing a card's archive state. */
#include "app/dashboard/dashboard_context.h"

#include <memory>
#include <string>

namespace parvelo {

class MainWindow;

void register_refresh_navigation_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context);

/** Gives `all_cards` (the rows of the latest sync result) their archive
 *  states and fills the window from them. */
void handle_sync_cards_updated(DashboardContext& context);
void handle_refresh_all(DashboardContext& context);
void handle_refresh_card(DashboardContext& context, int card_index);
void handle_search_changed(DashboardContext& context, const std::string& text);
void handle_previous_tab(DashboardContext& context);
void handle_next_tab(DashboardContext& context);
void handle_escape_pressed(DashboardContext& context);
void handle_breadcrumb_back(DashboardContext& context);
void handle_toggle_card_details(DashboardContext& context, int card_index);
void handle_tab_clicked(DashboardContext& context, int index);
void handle_type_to_search(DashboardContext& context, const std::string& text);
void handle_status_chip_clicked(DashboardContext& context, int chip_index);

}  // namespace parvelo
