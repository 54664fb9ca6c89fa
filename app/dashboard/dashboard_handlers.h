#pragma once
/** The dashboard's entry for start-up: the context, the first fill and the
 *  registration of every area's handlers (one file per area:
 *  `refresh_navigation_handlers`, `archive_handlers`,
 *  `clipboard_link_handlers`). Every handler works on the card the
 *  callback's row names by its stored `card_id`, on every `all_cards` entry
 *  with that id (`card_edits.h`).
 *
 *  Start-up, once the window exists:
 *      auto dashboard = make_dashboard_context(*window, nullptr, nullptr, std::nullopt);
 *      auto core = start_core(make_sync_result_receiver(dashboard));
 *      dashboard->replace_current_client({core->data_client, live store or none, core->config});
 *      ... connection status, purpose options ...
 *      initial_fill(*dashboard);
 *      register_dashboard_handlers(*window, dashboard);
 *  Sync results are handled only by the event loop, so the receiver may be
 *  made before the client exists. A client built later (settings) replaces
 *  the whole current client and gets `make_sync_result_receiver(dashboard,
 *  slug, false)`. */
#include "app/config.h"
#include "app/dashboard/archive_handlers.h"
#include "app/dashboard/clipboard_link_handlers.h"
#include "app/dashboard/dashboard_context.h"
#include "app/dashboard/refresh_navigation_handlers.h"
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

/** Registers every area's handlers on the window's callbacks. */
void register_dashboard_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context);

}  // namespace parvelo
