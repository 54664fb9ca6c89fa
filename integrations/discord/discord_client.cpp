/*
 * Asks Discord's web API for the bot's guilds and for a guild member by user name, and turns the
 * JSON answers into plain structs. Each call builds its URL and a short-lived HTTP client, issues
 * a GET with the bot token as a header, and hands the body to a parser that does no network work.
 * Failures come back as values: request errors get the call's own prefix, while parser texts pass
 * through unchanged. check_bot_token makes its own request because it needs the status code that
 * discord_get drops.
 */
#include "integrations/discord/discord_client.h"

#include "integrations/http/http_client.h"
#include "common/text/case.h"
#include "common/text/decimal.h"

#include <nlohmann/json.hpp>

#include <algorithm>


namespace parvelo {
namespace {

std::string without_trailing_slash(std::string_view base) {
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    return std::string(base);
}

/** The answer's body, or the text of the failed request. */
std::expected<std::string, std::string> discord_get(std::string_view bot_token, const std::string& url,
                                                    const DiscordEndpoints& endpoints) {
    HttpClient http(HttpClientSettings{.transfer_timeout = endpoints.transfer_timeout, .stop = endpoints.stop});
    auto response = http.get(url, {HttpHeader{"Authorization", "Bot " + std::string(bot_token)}});
    if (!response) {
        return std::unexpected(response.error().message);
    }
    return std::move(response->body);
}

}  // namespace

bool is_discord_id(std::string_view id) { return is_ascii_digits(id); }

std::expected<std::vector<DiscordGuild>, std::string> parse_bot_guilds(std::string_view body) {
    nlohmann::json answer;
    try {
        answer = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string("Failed to parse guilds response: Failed to read JSON: ") + e.what());
    }
    if (!answer.is_array()) {
        return std::unexpected(std::string("Expected array from guilds endpoint"));
    }
    std::vector<DiscordGuild> guilds;
    for (const auto& element : answer) {
        if (!element.is_object()) {
            continue;
        }
        const auto id = element.find("id");
        const auto name = element.find("name");
        // An unusable guild is skipped so that the rest still reach the caller. The end() tests
        // must come first, as the iterators are dereferenced after them.
        if (id == element.end() || name == element.end() || !id->is_string() || !name->is_string()) {
            continue;
        }
        guilds.push_back(DiscordGuild{id->get<std::string>(), name->get<std::string>()});
    }
    return guilds;
}

// Unlike in parse_bot_guilds, a malformed hit ends the walk with no member, even when a later one
// would match; a match before it is still returned.
std::expected<std::optional<DiscordMember>, std::string> find_searched_member(std::string_view body,
                                                                              std::string_view username) {
    nlohmann::json answer;
    try {
        answer = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string("Failed to parse Discord response: Failed to read JSON: ") + e.what());
    }
    if (!answer.is_array()) {
        return std::optional<DiscordMember>{};
    }
    const std::string wanted = unicode_lower(username);
    for (const auto& element : answer) {
        if (!element.is_object()) {
            return std::optional<DiscordMember>{};
        }
        const auto user = element.find("user");
        if (user == element.end() || !user->is_object()) {
            return std::optional<DiscordMember>{};
        }
        const auto id = user->find("id");
        const auto name = user->find("username");
        if (id == user->end() || name == user->end() || !id->is_string() || !name->is_string()) {
            return std::optional<DiscordMember>{};
        }
        std::optional<std::string> avatar;
        // is_string must come before get_ref, which throws on another type. A missing, null,
        // numeric or empty avatar gives no hash, so a hash in the result is non-empty text.
        if (const auto a = user->find("avatar"); a != user->end() && a->is_string() && !a->get_ref<const std::string&>().empty()) {
            avatar = a->get<std::string>();
        }
        const auto& username_text = name->get_ref<const std::string&>();
        // Both names are lowered and compared whole, so "ana" does not find "ana_lee". The member
        // returned keeps Discord's spelling, not the caller's.
        if (unicode_lower(username_text) == wanted) {
            return std::optional<DiscordMember>{DiscordMember{id->get<std::string>(), username_text, std::move(avatar)}};
        }
    }
    return std::optional<DiscordMember>{};
}

std::expected<std::vector<DiscordGuild>, std::string> list_bot_guilds(std::string_view bot_token,
                                                                      const DiscordEndpoints& endpoints) {
    const std::string url = without_trailing_slash(endpoints.api_base) + "/api/v10/users/@me/guilds";
    auto body = discord_get(bot_token, url, endpoints);
    if (!body) {
        return std::unexpected("Discord guilds API failed: " + body.error());
    }
    return parse_bot_guilds(*body);
}

// The token's bytes are tested as unsigned, since a signed char would put those from 0x80 up below
// 0x20 and count them as control characters.
std::expected<std::vector<DiscordGuild>, DiscordTokenError> check_bot_token(std::string_view bot_token,
                                                                           const DiscordEndpoints& endpoints) {
    using Kind = DiscordTokenError::Kind;
    // No token Discord issues holds a control character; such a text is never sent as a header.
    if (std::any_of(bot_token.begin(), bot_token.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return std::unexpected(
            DiscordTokenError{Kind::Refused, 0, "Discord guilds API failed: the token holds a control character"});
    }
    const std::string url = without_trailing_slash(endpoints.api_base) + "/api/v10/users/@me/guilds";
    HttpClient http(HttpClientSettings{.stop = endpoints.stop});
    auto response = http.get(url, {HttpHeader{"Authorization", "Bot " + std::string(bot_token)}});
    if (!response) {
        const HttpError& error = response.error();
        const std::string text = "Discord guilds API failed: " + error.message;
        // A failure without an HTTP status, such as a refused connection, says nothing about the
        // token, so it counts as Unreachable and not as Refused.
        if (error.kind != HttpError::Kind::Status) return std::unexpected(DiscordTokenError{Kind::Unreachable, 0, text});
        // 401 and 403 are verdicts on the token; a 502, for example, becomes Failed and keeps its
        // status.
        const bool refused = error.status == 401 || error.status == 403;
        return std::unexpected(DiscordTokenError{refused ? Kind::Refused : Kind::Failed, error.status, text});
    }
    auto guilds = parse_bot_guilds(response->body);
    // A good status with a body that is no guild array is Failed and carries that status, for
    // instance 200.
    if (!guilds) return std::unexpected(DiscordTokenError{Kind::Failed, response->status, guilds.error()});
    return std::move(*guilds);
}

std::expected<std::optional<DiscordMember>, std::string> search_guild_members(
    std::string_view bot_token, std::string_view guild_id, std::string_view username,
    const DiscordEndpoints& endpoints) {
    // The guild id is a path segment: anything but a snowflake could walk to another endpoint.
    if (!is_discord_id(guild_id)) {
        return std::unexpected("Discord API request failed: invalid guild id '" + std::string(guild_id) +
                               "' (expected digits only)");
    }
    // percent_encode keeps the name inside one query value: "a&limit=100" is sent as
    // "a%26limit%3D100" and cannot change the limit.
    const std::string url = without_trailing_slash(endpoints.api_base) + "/api/v10/guilds/" +
                            std::string(guild_id) + "/members/search?query=" + percent_encode(username) +
                            "&limit=10";
    auto body = discord_get(bot_token, url, endpoints);
    if (!body) {
        return std::unexpected("Discord API request failed: " + body.error());
    }
    // The hits are filtered again by the whole name. A match that is not among the 10 requested
    // hits is not found.
    return find_searched_member(*body, username);
}

}  // namespace parvelo
