#pragma once
/** The Discord web API (version 10) as the bot sees it: which guilds the bot
 * is in, and which guild member has a given user name.
 *
 * Both calls are stateless and blocking and send the header
 * "Authorization: Bot {token}". The token never appears in an error text.
 * Ids that go into a request path must be all digits (Discord's snowflakes).
 */
#include "integrations/http/http_client.h"

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

/** Where Discord is reached. The defaults are Discord's public hosts; tests give loopback addresses. */
struct DiscordEndpoints {
    /** Web API host, "scheme://host[:port]"; requests add "/api/v10/...". */
    std::string api_base = "https://discord.com";
    /** Image service host; avatar requests add "/avatars/{id}/{hash}.png?size=256". */
    std::string cdn_base = "https://cdn.discordapp.com";
    /** The owner's stop flag, when it has one: a request in flight gives way to it
     *  as `HttpClientSettings::stop` says, and fails with the stopped request's text. */
    std::shared_ptr<const std::atomic<bool>> stop{};
    /** The limit for each whole request (`HttpClientSettings::transfer_timeout`): a
     *  host that trickles its answer fails the call instead of holding its thread. */
    std::chrono::milliseconds transfer_timeout{http_transfer_timeout};
};

struct DiscordGuild {
    std::string id;
    std::string name;

    friend bool operator==(const DiscordGuild&, const DiscordGuild&) = default;
};

struct DiscordMember {
    std::string user_id;
    std::string username;
    std::optional<std::string> avatar_hash;

    friend bool operator==(const DiscordMember&, const DiscordMember&) = default;
};

/** True for a non-empty text of ASCII digits only. */
[[nodiscard]] bool is_discord_id(std::string_view id);

/** The bot's guilds in the answer's order (an empty list is a success), or an error text. */
[[nodiscard]] std::expected<std::vector<DiscordGuild>, std::string> list_bot_guilds(
    std::string_view bot_token, const DiscordEndpoints& endpoints = {});

/** Why Discord did not take a bot token: it refused it (401 or 403), it
 *  could not be reached, or it answered some other failure. */
struct DiscordTokenError {
    enum class Kind { Refused, Unreachable, Failed };
    Kind kind = Kind::Unreachable;
    /** The answer's status for `Refused` and `Failed` when Discord answered, 0 otherwise. */
    long status = 0;
    /** The log's text, never the token: "Discord guilds API failed: {}" or a parse error of `parse_bot_guilds`. */
    std::string text;

    friend bool operator==(const DiscordTokenError&, const DiscordTokenError&) = default;
};

/** The token check: the guild listing asked with `bot_token`, so a token
 *  Discord takes gives the bot's guilds (the listing's order), and one it
 *  does not gives the reason. An answer that is no guild list is `Failed`. */
[[nodiscard]] std::expected<std::vector<DiscordGuild>, DiscordTokenError> check_bot_token(
    std::string_view bot_token, const DiscordEndpoints& endpoints = {});

/** The first of up to 10 search hits whose user name equals `username` ignoring letter case
 * (full Unicode lower-casing); none when no hit matches; an error text when the request fails. */
[[nodiscard]] std::expected<std::optional<DiscordMember>, std::string> search_guild_members(
    std::string_view bot_token, std::string_view guild_id, std::string_view username,
    const DiscordEndpoints& endpoints = {});

/** Reads the answer of the guild listing: elements without a text "id" and "name" are skipped.
 *  Errors: "Failed to parse guilds response: Failed to read JSON: {}", "Expected array from guilds endpoint". */
[[nodiscard]] std::expected<std::vector<DiscordGuild>, std::string> parse_bot_guilds(std::string_view body);

/** Reads the answer of a member search for `username`: the first hit whose user name matches; none
 *  for no match, for an answer that is no array, or at the first malformed hit.
 *  Error: "Failed to parse Discord response: Failed to read JSON: {}". */
[[nodiscard]] std::expected<std::optional<DiscordMember>, std::string> find_searched_member(
    std::string_view body, std::string_view username);

}  // namespace parvelo
