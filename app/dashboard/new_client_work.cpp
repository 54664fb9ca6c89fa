/*
 * Runs the slow look-ups that follow a new data client: the Project's purpose options and the
 * Discord guild. Each starter copies what its job needs on the calling side, lets the job ask the
 * network, and posts the answer back to the UI. The posted step checks again that the answer still
 * fits, because the client or the settings may have changed while the job ran.
 */
#include "app/dashboard/new_client_work.h"

#include "app/config.h"
#include "app/config_lookups.h"
#include "app/dashboard/background_job.h"
#include "app/dashboard/list_rows.h"
#include "app/dashboard/status_toast.h"
#include "app/live_client.h"
#include "app/ui/main_window.h"
#include "service/secrets/secret_store.h"

#include <string>
#include <utility>
#include <vector>

namespace parvelo {
GhRunnerOptions gh_options_of(const CurrentClient& client) {
    // The offline client has nothing to stop.
    if (const auto live = std::dynamic_pointer_cast<LiveClient>(client.client)) return live->gh_options();
    return {};
}

void start_purpose_options_fetch(DashboardContext& context, const CurrentClient& client,
                                 const ProjectClientMaker& make) {
    if (!client.config) return;
    // The configuration is copied into the job, which may run after `client` has gone out of
    // scope. The client itself is held weakly, so a slow fetch does not keep a replaced client
    // alive.
    start_job(context, JobKind::PurposeOptionsFetch, [link = job_link(context), config = *client.config, make, gh = gh_options_of(client),
               fetched_for = std::weak_ptr<DataClient>(client.client)] {
        auto options = fetch_purpose_options(config, make, gh);
        // An empty list leaves the options already shown in place.
        if (options.empty()) return;
        post_to_ui(link, [options = std::move(options), fetched_for](DashboardContext& ui) {
            // A client replaced meanwhile may name another Project.
            const auto asked = fetched_for.lock();
            if (!asked || ui.current_client()->client != asked || !usable_window(ui.window)) return;
            ui.window->set_purpose_options(collect_purpose_options(options));
            ui.purpose_option_list = option_colour_rows(options);
        });
    });
}

std::function<void(DashboardContext&, const CurrentClient&)> new_client_work(ProjectClientMaker make) {
    // The maker is kept inside the hook, so each client that comes later is served by the same
    // one.
    return [make = std::move(make)](DashboardContext& context, const CurrentClient& client) {
        start_purpose_options_fetch(context, client, make);
    };
}

void start_discord_guild_lookup(DashboardContext& context, std::shared_ptr<const SecretStore> secrets,
                                DiscordEndpoints endpoints) {
    const auto current = context.current_client();
    if (!current->config || !needs_discord_guild(*current->config)) return;
    // A caller that passes no store gets a default one, so the job can use the pointer without a
    // check.
    if (!secrets) secrets = std::make_shared<const SecretStore>();
    // Replaces whatever stop flag the caller's endpoints carried, so the requests end with the
    // current client.
    endpoints.stop = gh_options_of(*current).stop;
    start_job(context, JobKind::DiscordGuildLookup, [link = job_link(context), secrets = std::move(secrets), endpoints = std::move(endpoints),
               reference = *current->config->discord_bot_secret_ref] {
        const auto token = secrets->get_secret(reference);
        if (!token) return;
        const auto guild = detect_discord_guild(*token, endpoints);
        if (!guild) return;
        post_to_ui(link, [reference, id = guild->id](DashboardContext& ui) {
            // Read again: the settings may have been saved while Discord was
            // asked, and the guild belongs only to the token it was found with.
            const auto still_wanted = [&reference](const AppConfig& config) {
                return config.discord_bot_secret_ref == reference && !config.discord_guild_id;
            };
            // The file and the running configuration are tested separately: either may have
            // changed without the other, and each takes the guild only if it still fits.
            if (auto config = load_config(); config && still_wanted(*config)) store_discord_guild(*config, id);
            const auto now = ui.current_client();
            if (now->config && still_wanted(*now->config)) {
                // The change is made on a copy, which then replaces the current client as a whole
                // instead of altering the shared one in place.
                CurrentClient updated = *now;
                updated.config->discord_guild_id = id;
                ui.replace_current_client(std::move(updated));
            }
        });
    });
}

}  // namespace parvelo
