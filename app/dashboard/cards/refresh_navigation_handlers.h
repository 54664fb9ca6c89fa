#pragma once
/** The handlers of syncing and refreshing, tabs, search, chips and going back:
 *  what changes the cards shown without changing a card's archive state. */
#include "app/dashboard/dashboard_context.h"

#include <memory>
#include <string>
#include <vector>

namespace parvelo {

class MainWindow;

void register_refresh_navigation_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context);

/** Gives `all_cards` (the rows of the latest sync result) their archive
 *  states and fills the window from them. */
void handle_sync_cards_updated(DashboardContext& context);
/** Asks for a sync pass; every card shows "Refreshing..." and the button
 *  stays busy until the pass's result is delivered (`end_requested_refreshes`). */
void handle_refresh_all(DashboardContext& context);
/** Asks for a sync pass for the card, which shows "Refreshing..." until the
 *  pass's result is delivered; a request that cannot be made fails the card at once. */
void handle_refresh_card(DashboardContext& context, int card_index);

/** Called with the pass's success flag once a sync pass's result has been
 *  delivered and its rows built (UI thread): the cards that wait on a refresh
 *  end it, as failed ("Refresh failed - retry", the Retry chip) after a failed
 *  pass; the "Refresh all" button is itself again. Every row then shows the
 *  refresh book. The caller applies the filters. `not_idle` as for
 *  `show_refresh_book`, over `all_cards`. */
void end_requested_refreshes(DashboardContext& context, bool pass_succeeded,
                             const std::vector<std::size_t>* not_idle = nullptr);

/** Writes each row's refresh flags from the refresh book. `not_idle`, when
 *  given, names every row of `rows` that does not show the idle state
 *  (`shows_refresh_status`), as the thread that built the rows found them:
 *  while no card waits or failed, only those rows are looked at. */
void show_refresh_book(DashboardContext& context, AllCards& rows, const std::vector<std::size_t>* not_idle = nullptr);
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
