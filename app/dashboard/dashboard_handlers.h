#pragma once
/** The dashboard's entry for start-up, and the handlers of the window's
 *  callbacks for syncing and refreshing, navigation and search, tabs and
 *  chips, archiving and copying. Every handler works on the card the
 *  callback's row names by its stored `card_id`, on every `all_cards` entry
 *  with that id.
 *
 *  Start-up, once the window exists:
 *      auto dashboard = make_dashboard_context(*window, nullptr, nullptr, std::nullopt);
 *      auto core = start_core(make_sync_result_receiver(dashboard));
 *      dashboard->client = core->data_client;
 *      dashboard->store = core->live_client ? core->live_client->store() : nullptr;
 *      dashboard->config = core->config;
 *      ... connection status, purpose options ...
 *      initial_fill(*dashboard);
 *      register_dashboard_handlers(*window, dashboard);
 *  Sync results are handled only by the event loop, so the receiver may be
 *  made before the client exists. A client built later (settings) replaces
 *  the three client fields and gets `make_sync_result_receiver(dashboard,
 *  slug, false)`. */
#include "app/config.h"
#include "app/dashboard/dashboard_context.h"
#include "app/data_client.h"

#include <memory>
#include <optional>
#include <string>

namespace parvelo {

class MainWindow;
class SqliteStore;

/** The shared context of one window: the view state with the archive store
 *  loaded from `archive_path` (default: `ArchiveStore::default_path()`). */
[[nodiscard]] std::shared_ptr<DashboardContext> make_dashboard_context(
    MainWindow& window, std::shared_ptr<DataClient> client, std::shared_ptr<SqliteStore> store,
    std::optional<AppConfig> config, std::optional<std::filesystem::path> archive_path = std::nullopt);

/** Fills the window from the data client's stored cards: rows, archive states
 *  (each card's shipment status applied, pending archives finished, the
 *  store saved), chips and filters. */
void initial_fill(DashboardContext& context);

/** Registers the handlers on the window's callbacks. */
void register_dashboard_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context);

// The handlers, callable directly (the registered callbacks call these).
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
void handle_archive_card_clicked(DashboardContext& context, int card_index);
void handle_archive_now_clicked(DashboardContext& context, int card_index);
void handle_unarchive_clicked(DashboardContext& context, int card_index);
void handle_undo_clicked(DashboardContext& context);
void handle_copy_email(DashboardContext& context, int card_index);
void handle_copy_rx(DashboardContext& context, int card_index);
void handle_show_archived_clicked(DashboardContext& context);

}  // namespace parvelo
