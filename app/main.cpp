// The program's entry: creates the window, starts the core behind it, fills
// the window from the local cache, hands the callbacks to the dashboard and
// runs the event loop until the window is closed.
#include "app/startup.h"

#include "app/dashboard/dashboard_handlers.h"
#include "app/dashboard/list_rows.h"
#include "app/dashboard/sync_results.h"
#include "app/ui/main_window.h"

#include <QGuiApplication>
#include <QQmlEngine>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    // Declared before the window: the engine must outlive it.
    QQmlEngine engine;
    auto created = parvelo::MainWindow::create(engine);
    if (!created) parvelo::exit_fatal("Failed to create main window: " + created.error());
    parvelo::MainWindow& window = **created;

    // Results are only handled on the event loop, so the receiver can exist
    // before the client it serves.
    auto dashboard = parvelo::make_dashboard_context(window, nullptr, nullptr, std::nullopt);
    auto core = parvelo::start_core(parvelo::make_sync_result_receiver(dashboard));
    if (!core) parvelo::exit_fatal(core.error());

    dashboard->replace_current_client(
        {core->data_client, core->live_client ? core->live_client->store() : nullptr, core->config});

    window.set_connection_status(core->connection_status);
    window.set_purpose_options(parvelo::collect_purpose_options(core->purpose_options));
    dashboard->purpose_option_list = parvelo::option_colour_rows(core->purpose_options);
    window.set_discord_token_configured(core->discord_token_configured);
    if (!core->config) window.set_settings_open(true);

    parvelo::initial_fill(*dashboard);
    parvelo::register_dashboard_handlers(window, dashboard);

    auto ran = window.run();
    // Stop the sync and flusher threads before the store and window go away.
    // This takes a few seconds at most: a `gh` run in flight is cut off, and
    // what it was pushing stays queued for the next start. The client in use
    // may be one the settings built since start-up.
    if (auto current = std::dynamic_pointer_cast<parvelo::LiveClient>(dashboard->current_client()->client)) {
        current->shutdown();
    }
    if (core->live_client) core->live_client->shutdown();
    if (!ran) parvelo::exit_fatal(ran.error());
    return 0;
}
