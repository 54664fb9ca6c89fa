/*
 * Fills in settings that need a network lookup: the Discord guild, found through the bot's own
 * guild list and then saved, and the options of the project's "Purpose" field. Failures do not
 * reach the caller as errors; they end as an unchanged configuration or an empty list, some with a
 * log line.
 */
#include "app/config_lookups.h"

#include <utility>

#include "common/log/log_line.h"
#include "integrations/github/gh_cli_client.h"
#include "service/secrets/secret_store.h"

namespace parvelo {

// Tests presence, not content: a guild id set to "" counts as set and stops the lookup.
bool needs_discord_guild(const AppConfig& config) {
    return config.discord_bot_secret_ref && !config.discord_guild_id;
}

std::optional<DiscordGuild> detect_discord_guild(std::string_view bot_token, const DiscordEndpoints& endpoints) {
    auto guilds = list_bot_guilds(bot_token, endpoints);
    if (!guilds) {
        log_parts("[discord] Guild auto-detect failed: ", guilds.error());
        return std::nullopt;
    }
    if (guilds->empty()) {
        log_line("[discord] Bot is not in any guilds");
        return std::nullopt;
    }
    // With several guilds the first in the returned order is taken; the log line names the choice.
    DiscordGuild guild = std::move(guilds->front());
    log_parts("[discord] Auto-detected guild: ", guild.name, " (", guild.id, ")");
    return guild;
}

void store_discord_guild(AppConfig& config, const std::string& guild_id) {
    config.discord_guild_id = guild_id;
    // The client gets the id from memory even when the file cannot be written.
    (void)save_config(config);
}

void complete_discord_guild(AppConfig& config, const SecretStore& secrets, const DiscordEndpoints& endpoints) {
    if (!needs_discord_guild(config)) return;
    const auto token = secrets.get_secret(*config.discord_bot_secret_ref);
    // Without a token no request is made and the configuration stays as it was.
    if (!token) return;
    if (auto guild = detect_discord_guild(*token, endpoints)) store_discord_guild(config, guild->id);
}

std::vector<SelectOption> fetch_purpose_options(const AppConfig& config, const ProjectClientMaker& make,
                                                const GhRunnerOptions& gh) {
    if (config.github_project_node_id.empty()) return {};
    // A supplied maker takes precedence over the `gh` client, and both get the same runner
    // options. The lambda lets either path end in one result.
    auto project = [&]() -> std::expected<ProjectClientPtr, GhError> {
        if (make) return make(gh);
        auto made = GhCliClient::create(gh);
        if (!made) return std::unexpected(made.error());
        return std::make_shared<const GhCliClient>(std::move(*made));
    }();
    // Without `gh` the sync thread says so; the options stay empty.
    if (!project) return {};
    auto fetched = (*project)->fetch_single_select_options(config.github_project_node_id, "Purpose");
    // The empty list returned here looks the same to the caller as a field without options; only
    // the log tells them apart.
    if (!fetched) {
        log_parts("[startup] Failed to fetch Purpose options: ", fetched.error().debug_text());
        return {};
    }
    return std::move(*fetched);
}

}  // namespace parvelo
