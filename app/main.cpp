// The program's entry: starts the core, reads the local cache and the archive
// file and gives the cached cards their archive states on other threads while
// the window is made, fills the window, hands the callbacks to the dashboard
// and runs the event loop until the window is closed.
#include "app/startup.h"

#include "app/dashboard/dashboard_handlers.h"
#include "app/dashboard/list_rows.h"
#include "app/dashboard/sync_results.h"
#include "app/ui/main_window.h"

#include <QGuiApplication>
#include <QQmlEngine>

#include <chrono>
#include <future>
#include <string>
#include <utility>

namespace {

struct StartedCore {
    std::expected<parvelo::CoreStartup, std::string> core;
    parvelo::BuiltCardRows cached;
    parvelo::ArchiveStore archive;
};

// Stops the sync and flusher threads before the store and window go away.
// This takes a few seconds at most: a `gh` run in flight is cut off, and what
// it was pushing stays queued for the next start.
void shut_down(const parvelo::CoreStartup& core) {
    if (core.live_client) core.live_client->shutdown();
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);

    // The core's results are held until the dashboard exists; they are only
    // handled on the event loop anyway.
    parvelo::PendingSyncReceiver pending;
    auto loading_archive = std::async(std::launch::async, [] {
        return parvelo::ArchiveStore::load(parvelo::ArchiveStore::default_path());
    });
    // The cached rows get their archive states here too, once both are read,
    // and the first filter pass is made, so that the window, once made, only
    // has to show them.
    auto starting = std::async(std::launch::async, [receiver = pending.receiver(),
                                                    loading_archive = std::move(loading_archive)]() mutable {
        StartedCore started{parvelo::start_core(std::move(receiver)), {}, {}};
        const auto now = std::chrono::system_clock::now();
        if (started.core) {
            const auto& config = started.core->config;
            started.cached = parvelo::read_cached_rows(started.core->data_client.get(),
                                                       config ? config->shopify_store_slug : std::string(), now);
        }
        started.archive = loading_archive.get();
        if (started.core) parvelo::ready_cached_rows(started.cached, started.archive, now);
        return started;
    });

    // Declared before the window: the engine must outlive it.
    QQmlEngine engine;
    auto created = parvelo::MainWindow::create(engine);
    auto started = starting.get();
    if (!created) {
        if (started.core) shut_down(*started.core);
        parvelo::exit_fatal("Failed to create main window: " + created.error());
    }
    if (!started.core) parvelo::exit_fatal(started.core.error());
    parvelo::MainWindow& window = **created;
    auto& core = *started.core;

    auto dashboard = parvelo::make_dashboard_context(window, nullptr, nullptr, std::nullopt, std::move(started.archive));
    pending.attach(dashboard);
    dashboard->replace_current_client(
        {core.data_client, core.live_client ? core.live_client->store() : nullptr, core.config});

    window.set_connection_status(core.connection_status);
    window.set_purpose_options(parvelo::collect_purpose_options(core.purpose_options));
    dashboard->purpose_option_list = parvelo::option_colour_rows(core.purpose_options);
    window.set_discord_token_configured(core.discord_token_configured);
    if (!core.config) window.set_settings_open(true);

    parvelo::initial_fill(*dashboard, std::move(started.cached));
    parvelo::register_dashboard_handlers(window, dashboard);

    auto ran = window.run();
    // The client in use may be one the settings built since start-up.
    if (auto current = std::dynamic_pointer_cast<parvelo::LiveClient>(dashboard->current_client()->client)) {
        current->shutdown();
    }
    shut_down(core);
    if (!ran) parvelo::exit_fatal(ran.error());
    return 0;
}
