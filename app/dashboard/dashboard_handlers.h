#pragma once
/** The dashboard's entry for start-up: the context, the first fill and the
 *  registration of every area's handlers (one file per area:
 *  `refresh_navigation_handlers`, `archive_handlers`,
 *  `clipboard_link_handlers`). Every handler works on the card the
 *  callback's row names by its stored `card_id`, on every `all_cards` entry
 *  with that id (`card_edits.h`).
 *
 *  Start-up makes the window while other threads start the core, read the
 *  cache and load the archive file, and ready the cached cards for the window:
 *      PendingSyncReceiver pending;
 *      a thread:       archive = ArchiveStore::load(ArchiveStore::default_path());
 *      another thread: core = start_core(pending.receiver());
 *                      cached = read_cached_rows(core->data_client, slug, now);
 *                      once the archive is loaded: ready_cached_rows(cached, archive, now);
 *      auto dashboard = make_dashboard_context(*window, nullptr, nullptr, std::nullopt, archive);
 *      pending.attach(dashboard);
 *      dashboard->replace_current_client({core->data_client, live store or none, core->config});
 *      ... connection status ...
 *      initial_fill(*dashboard, std::move(cached));
 *      register_dashboard_handlers(*window, dashboard);
 *      after the first frame: dashboard->on_new_client = new_client_work(...),
 *                             run for the current client; the guild look-up
 *  (`window_program.cpp`; `new_client_work.h`).
 *  Sync results are handled only by the event loop, so the receiver may be
 *  made before the client exists. A client built later (settings) replaces
 *  the whole current client and gets `make_sync_result_receiver(dashboard,
 *  slug, false)`. */
#include "app/config.h"
#include "app/dashboard/cards/archive_handlers.h"
#include "app/dashboard/cards/clipboard_link_handlers.h"
#include "app/dashboard/cards/refresh_navigation_handlers.h"
#include "app/dashboard/dashboard_context.h"
#include "app/dashboard/sync_results.h"
#include "app/data_client.h"

#include <chrono>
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
/** The same over an archive store already loaded: start-up loads it on
 *  another thread while the window is made. */
[[nodiscard]] std::shared_ptr<DashboardContext> make_dashboard_context(MainWindow& window,
                                                                       std::shared_ptr<DataClient> client,
                                                                       std::shared_ptr<SqliteStore> store,
                                                                       std::optional<AppConfig> config,
                                                                       ArchiveStore archive);

/** The cards `client` holds (none without a client), made into rows with the
 *  time texts relative to `now`. Reads no context and no window, so start-up
 *  runs it on another thread while the window is made. */
[[nodiscard]] BuiltCardRows read_cached_rows(const DataClient* client, const std::string& store_slug,
                                             std::chrono::system_clock::time_point now);

/** Readies the rows for the window, as `initial_fill` would on the UI thread:
 *  gives them their archive states through `archive` (each card's shipment
 *  status applied, so a returned card starts to be archived, pending
 *  archives finished, the store saved, each row drawn as the store then
 *  holds it), then makes the filter pass of the view state every start
 *  begins with, with copies of the cards it shows, and gathers the cards'
 *  purposes for the chips. Needs no context, so
 *  start-up does it on the thread that read the rows and then hands
 *  `archive` to the context; the UI thread filters and copies none of them.
 *  The rows must not change between this and `initial_fill`. */
void ready_cached_rows(BuiltCardRows& cached, ArchiveStore& archive, std::chrono::system_clock::time_point now);

/** Fills the window from `cached`: rows, archive states (given here through
 *  the context's archive store unless `ready_cached_rows` gave them), chips
 *  and filters. */
void initial_fill(DashboardContext& context, BuiltCardRows cached);
/** The same from the current client's stored cards, read now. */
void initial_fill(DashboardContext& context);

/** Registers every area's handlers on the window's callbacks. */
void register_dashboard_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context);

}  // namespace parvelo
