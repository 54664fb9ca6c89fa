#pragma once
/** What the dashboard's handlers share on the UI thread: the window link, the
 *  view state with its archive store, the card list (`card_list`: every card
 *  and the filter pass over them), the undo list, and the current data client with the store and configuration it was
 *  built with. Handlers take a snapshot of the current client when they run,
 *  so a client built later by the settings handlers reaches them by
 *  replacing the whole cell. The clock, timer and clipboard hooks are there
 *  so tests can drive them. */
#include "app/config.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/all_cards.h"
#include "app/dashboard/card_filters.h"
#include "app/dashboard/card_list_presenter.h"
#include "app/dashboard/card_view.h"
#include "app/dashboard/dashboard_state.h"
#include "app/data_client.h"
#include "app/ui/row_records.h"
#include "integrations/github/product_ref.h"

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace parvelo {

class LinkOpener;
class MainWindow;
class SqliteStore;

/** Starts a single-shot timer; `work` runs on the UI thread only while the
 *  window still exists, and the timer never keeps the window alive. */
using TimerStarter = std::function<void(QPointer<MainWindow> window, std::chrono::milliseconds delay,
                                        std::function<void(MainWindow&)> work)>;

/** The event loop's own single-shot timers. */
[[nodiscard]] TimerStarter event_loop_timers();

/** The status toast's one hide timer, shaped like a `TimerStarter`: each start
 *  replaces the hide still pending, so every toast gets its full time and the
 *  countdown of an earlier toast never hides a later one (with its Undo).
 *  Copies share the one timer. */
[[nodiscard]] TimerStarter event_loop_toast_timer();

/** A data client with the store and configuration it was built with (no store
 *  with the offline client). The three are only ever replaced together. */
struct CurrentClient {
    std::shared_ptr<DataClient> client;
    std::shared_ptr<SqliteStore> store;
    std::optional<AppConfig> config;
};

struct DashboardContext : std::enable_shared_from_this<DashboardContext> {
    QPointer<MainWindow> window;
    DashboardState state;
    std::vector<std::string> undo_card_ids;

    /** The options of the Project field "Purpose" with their ids and
     *  colours, as the current client's Project gave them last; empty until
     *  it answers. */
    std::vector<PurposeOptionData> purpose_option_list;

    /** Every card, and the filter pass over them with all that makes it fast. */
    CardListPresenter card_list;
    /** The avatar files the rows built from snapshots decoded, kept while unchanged. */
    AvatarImageCache avatar_images;

    std::function<std::chrono::system_clock::time_point()> wall_clock = [] { return std::chrono::system_clock::now(); };
    std::function<DashboardState::Clock::time_point()> monotonic_clock = [] { return DashboardState::Clock::now(); };
    TimerStarter start_timer = event_loop_timers();
    TimerStarter toast_timer = event_loop_toast_timer();
    std::function<std::expected<void, std::string>(const std::string&)> clipboard;
    /** Where the card links go; the system's handler when none is set. */
    std::shared_ptr<LinkOpener> link_opener;

    /** The current client as it is now; a later replacement leaves the
     *  snapshot as it was, so one handler run sees one client throughout. */
    [[nodiscard]] std::shared_ptr<const CurrentClient> current_client() const;
    /** Replaces the client, its store and its configuration at once. A
     *  different data client then gets `on_new_client`. */
    void replace_current_client(CurrentClient next);

    /** The background work every data client gets once it is installed as
     *  the window's client (`new_client_work`); unset, nothing starts. Runs
     *  on the UI thread, after the replacement. */
    std::function<void(DashboardContext&, const CurrentClient&)> on_new_client;

    [[nodiscard]] std::int64_t now_seconds() const;
    /** The configured Shopify store slug, empty without a configuration. */
    [[nodiscard]] std::string store_slug() const;

private:
    mutable std::mutex current_client_mutex_;
    std::shared_ptr<const CurrentClient> current_client_ = std::make_shared<const CurrentClient>();
};

}  // namespace parvelo
