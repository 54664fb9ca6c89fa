#pragma once
/** The network work of a data client that the window never waits for: it
 *  starts once the window shows what the cache holds, runs as background
 *  jobs, and fills in what it learns when the network answers.
 *
 *  Every data client installed as the window's client (start-up's, and each
 *  one "Save Settings" or "Clear" builds) gets the "Purpose" options of its
 *  Project through `DashboardContext::on_new_client`; start-up also looks
 *  the Discord guild up once. The jobs' `gh` runs and requests take the
 *  client's stop flag, so they end with the client. */
#include "app/dashboard/dashboard_context.h"
#include "app/project_client_maker.h"
#include "integrations/discord/discord_client.h"

#include <functional>
#include <memory>

namespace parvelo {

class SecretStore;

/** The `gh` options work done for `client` runs with: its stop flag, so a
 *  job's `gh` run ends with the client (the window's close) instead of
 *  holding the close until its own time limit. Defaults for a client that
 *  runs no `gh` (the offline one). */
[[nodiscard]] GhRunnerOptions gh_options_of(const CurrentClient& client);

/** Fetches the "Purpose" options of `client`'s Project as a job. When they
 *  come, and `client` is still the window's client, they become
 *  `purpose_options` and the purpose option list; a failed fetch (logged)
 *  leaves both as they were. Starts nothing for a client without a
 *  configuration; `make` is `gh` from PATH when unset. */
void start_purpose_options_fetch(DashboardContext& context, const CurrentClient& client,
                                 const ProjectClientMaker& make = {});

/** The hook `DashboardContext::on_new_client` takes: the work every new
 *  client gets. */
[[nodiscard]] std::function<void(DashboardContext&, const CurrentClient&)> new_client_work(
    ProjectClientMaker make = {});

/** Start-up's Discord guild look-up as a job, when the current configuration
 *  names a bot token but no guild (quiet when the token does not resolve).
 *  A guild found goes into `config.toml`, read again, while that still names
 *  the same token and no guild, and into the current client's configuration
 *  under the same condition. */
void start_discord_guild_lookup(DashboardContext& context, std::shared_ptr<const SecretStore> secrets,
                                DiscordEndpoints endpoints);

}  // namespace parvelo
