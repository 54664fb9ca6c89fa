#pragma once
/** The two network look-ups that complete a loaded configuration: the
 *  Discord guild of the bot token and the "Purpose" options of the Project.
 *  None of them runs before the window shows the cache: the window runs them
 *  as background jobs, the headless program after `start_core`. Each blocks
 *  on the network and touches no window, so any thread may call them. */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "app/project_client_maker.h"
#include "integrations/discord/discord_client.h"
#include "integrations/github/gh_runner.h"

namespace parvelo {

class SecretStore;

/** The configuration names a bot token but no guild (a present but empty
 *  guild id counts as present: the user chose none). */
[[nodiscard]] bool needs_discord_guild(const AppConfig& config);

/** Asks Discord for the bot's guilds and takes the first, writing the
 *  "[discord] ..." line of each outcome; none when the look-up failed or the
 *  bot is in no guild. Blocks on the network. */
[[nodiscard]] std::optional<DiscordGuild> detect_discord_guild(std::string_view bot_token,
                                                               const DiscordEndpoints& endpoints);

/** Sets the guild id of `config` and saves the file; a failed save is dropped,
 *  and `config` keeps the id either way. */
void store_discord_guild(AppConfig& config, const std::string& guild_id);

/** Start-up's guild step in one call, for a configuration that needs a guild:
 *  resolves the bot token through `secrets` (quiet when it does not resolve),
 *  then `detect_discord_guild` and `store_discord_guild`. Blocks on the network. */
void complete_discord_guild(AppConfig& config, const SecretStore& secrets, const DiscordEndpoints& endpoints);

/** The options of the Project field "Purpose" of the configured Project, in
 *  the Project's order. Empty, without a call, for an empty Project node id;
 *  empty and quiet when `make` (`gh` from PATH when unset) finds no `gh`;
 *  empty after "[startup] Failed to fetch Purpose options: {}" when the
 *  fetch fails. Blocks on `gh`. */
[[nodiscard]] std::vector<SelectOption> fetch_purpose_options(const AppConfig& config, const ProjectClientMaker& make,
                                                              const GhRunnerOptions& gh);

}  // namespace parvelo
