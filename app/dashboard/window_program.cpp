#include "app/dashboard/window_program.h"

#include "app/dashboard/dashboard_handlers.h"
#include "app/dashboard/new_client_work.h"
#include "app/dashboard/status_toast.h"
#include "app/dashboard/sync_results.h"
#include "app/ui/main_window.h"
#include "common/fatal/exit_fatal.h"
#include "service/secrets/secret_store.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>

#include <chrono>
#include <future>
#include <string>
#include <utility>

namespace parvelo {
namespace {

struct StartedCore {
    std::expected<CoreStartup, std::string> core;
    BuiltCardRows cached;
    ArchiveStore archive;
};

// Stops the sync and flusher threads and the jobs before the store and window go away.
// This takes a few seconds at most: a `gh` run or a transfer in flight is cut
// off, and what it was pushing stays queued for the next start.
void shut_down(const CoreStartup& core) {
    if (core.live_client) core.live_client->shutdown();
}

}  // namespace

int run_window_program(WindowProgramOptions options) {
    const auto secrets =
        options.startup.secrets ? options.startup.secrets : std::make_shared<const SecretStore>();
    options.startup.secrets = secrets;
    const DiscordEndpoints discord = options.startup.discord;
    const ProjectClientMaker project_client = options.startup.project_client;

    // The core's results are held until the dashboard exists; they are only
    // handled on the event loop anyway.
    PendingSyncReceiver pending;
    auto loading_archive = std::async(std::launch::async, [] { return ArchiveStore::load(ArchiveStore::default_path()); });
    // The cached rows get their archive states here too, once both are read,
    // and the first filter pass is made, so that the window, once made, only
    // has to show them.
    auto starting = std::async(std::launch::async, [receiver = pending.receiver(), startup = std::move(options.startup),
                                                    loading_archive = std::move(loading_archive)]() mutable {
        StartedCore started{start_core(std::move(receiver), std::move(startup)), {}, {}};
        const auto now = std::chrono::system_clock::now();
        if (started.core) {
            const auto& config = started.core->config;
            started.cached =
                read_cached_rows(started.core->data_client.get(), config ? config->shopify_store_slug : std::string(), now);
        }
        started.archive = loading_archive.get();
        if (started.core) ready_cached_rows(started.cached, started.archive, now);
        return started;
    });

    // Declared before the window: the engine must outlive it.
    QQmlEngine engine;
    auto created = MainWindow::create(engine);
    auto started = starting.get();
    if (!created) {
        if (started.core) shut_down(*started.core);
        exit_fatal("Failed to create main window: " + created.error());
    }
    if (!started.core) exit_fatal(started.core.error());
    MainWindow& window = **created;
    auto& core = *started.core;

    auto dashboard = make_dashboard_context(window, nullptr, nullptr, std::nullopt, std::move(started.archive));
    pending.attach(dashboard);
    dashboard->replace_current_client({core.data_client, core.live_client ? core.live_client->store() : nullptr, core.config});

    window.set_connection_status(core.connection_status);
    window.set_discord_token_configured(core.discord_token_configured);
    window.set_startup_problem(core.problem);
    show_pending_edit_count(*dashboard, core.pending_edit_count);
    if (core.needs_settings()) window.set_settings_open(true);
    // The dialog opens over the notice: it says the same where the user types.
    if (core.connection_status == connection_status::config_unreadable) window.set_settings_message(core.problem);

    initial_fill(*dashboard, std::move(started.cached));
    register_dashboard_handlers(window, dashboard);

    // The network look-ups start once the cache is on screen. From then on
    // every client installed as the window's client gets its own fetch.
    QQuickWindow* view = window.quick_window();
    QObject::connect(
        view, &QQuickWindow::frameSwapped, view,
        [weak = std::weak_ptr<DashboardContext>(dashboard), project_client, secrets, discord] {
            const auto context = weak.lock();
            if (!context) return;
            // A client with a store opened its database with settings that
            // read: what kept start-up offline is over, and its notice goes.
            context->on_new_client = [work = new_client_work(project_client)](DashboardContext& ui,
                                                                             const CurrentClient& client) {
                if (client.store && usable_window(ui.window)) ui.window->set_startup_problem("");
                work(ui, client);
            };
            context->on_new_client(*context, *context->current_client());
            start_discord_guild_lookup(*context, secrets, discord);
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));

    if (options.before_run) options.before_run(window, *dashboard);
    auto ran = window.run();
    // The client in use may be one the settings built since start-up. Its
    // jobs are joined here whatever the client, so none outlives the window.
    const auto current = dashboard->current_client()->client;
    if (auto live = std::dynamic_pointer_cast<LiveClient>(current)) {
        live->shutdown();
    } else if (current) {
        current->jobs().stop();
    }
    shut_down(core);
    if (!ran) exit_fatal(ran.error());
    return 0;
}

}  // namespace parvelo
