/*
 * Turns a pasted GitHub Project address into a node id, tries a Shopify token against its shop,
 * and words the failures as text for the user. A Project address is trimmed, cut into owner and
 * number, checked, and only then written into a GraphQL query that gh runs; the id is picked out
 * of the JSON answer. Each step returns its own message as soon as it fails, so later steps can
 * rely on what earlier ones established. The Shopify check likewise validates the slug before it
 * opens a connection.
 */
#include "app/dashboard/settings/settings_checks.h"

#include "common/text/decimal.h"
#include "common/text/trim.h"
#include "common/text/utf8.h"
#include "integrations/http/http_client.h"
#include "integrations/shopify/shopify_orders.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <vector>

namespace parvelo {
namespace {

constexpr std::string_view org_prefix = "https://github.com/orgs/";
constexpr std::string_view user_prefix = "https://github.com/users/";
constexpr std::string_view node_id_prefix = "PVT_";
constexpr std::size_t max_login_length = 39;

// Keeps empty pieces: "acme/projects/3" gives three parts, "/projects/3" gives an empty first
// part, and an empty text gives one empty part. The result therefore has at least one element, and
// its views point into the caller's text.
std::vector<std::string_view> split_at_slashes(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto slash = text.find('/');
        parts.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos) return parts;
        text.remove_prefix(slash + 1);
    }
}

// Decimal digits with an optional "+", within 32 unsigned bits.
std::optional<std::uint32_t> project_number(std::string_view text) {
    // The sign is refused before parsing because "-0" would parse as a plain 0, and "-3" would
    // pass the upper limit below and wrap in the cast.
    if (text.starts_with('-')) return std::nullopt;
    const auto value = parse_decimal_i64(text);
    // 4294967295 is the last number accepted; 4294967296 would wrap to 0 in the cast.
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// The login is a view into the URL text, so an owner must not outlive that text. The kind serves
// twice, as the field name in the query and as the key looked up in the answer.
struct ProjectOwner {
    std::string_view kind;  // "organization" or "user"
    std::string_view login;
    std::uint32_t number = 0;
};

// Checks shape, then number, then login, so the first fault found decides the message. With
// `least_parts` 2, "acme/projects" gets as far as the number error; with 3, "octo/projects" is a
// format error. It must be at least 2, because `parts[1]` is read.
std::expected<ProjectOwner, std::string> owner_of(std::string_view rest, std::string_view kind,
                                                  std::size_t least_parts, std::string_view format_error) {
    const auto parts = split_at_slashes(rest);
    if (parts.size() < least_parts || parts[1] != "projects") return std::unexpected(std::string(format_error));
    const std::string_view number_text = parts.size() > 2 ? parts[2] : std::string_view();
    const auto number = project_number(number_text);
    if (!number) return std::unexpected("Invalid project number: '" + std::string(number_text) + "'");
    // The login is written into the GraphQL query text: only a real login may go there.
    if (!is_github_login(parts[0])) return std::unexpected(std::string(format_error));
    return ProjectOwner{kind, parts[0], *number};
}

std::string gh_text(const std::string& bytes) { return std::string(trim_unicode_space(decode_utf8_lossy(bytes))); }

}  // namespace

// A set `locate` wins outright, and `options` then has no effect. Otherwise the options are used
// for the search first and moved into the runner afterwards.
std::optional<GhRunner> gh_runner_of(const GhLocator& locate, GhRunnerOptions options) {
    if (locate) return locate();
    auto path = locate_gh(options);
    if (!path) return std::nullopt;
    return GhRunner(*path, std::move(options));
}

std::string project_url_hint() { return "Enter a GitHub project URL like " + std::string(org_prefix) + "MyOrg/projects/1"; }

bool is_github_login(std::string_view login) {
    if (login.empty() || login.size() > max_login_length) return false;
    if (login.front() == '-' || login.back() == '-') return false;
    // No login character equals the null character, so the first pass cannot mistake a single
    // hyphen for a double one.
    char previous = '\0';
    for (const char c : login) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '-') return false;
        if (c == '-' && previous == '-') return false;
        previous = c;
    }
    return true;
}

std::expected<std::string, std::string> parse_project_url(std::string_view url, const GhLocator& locate) {
    std::string_view text = trim_unicode_space(url);
    // A browser's address bar adds the board's query ("?pane=info") or a
    // fragment; neither is part of the Project's path. A node id is kept whole.
    if (!text.starts_with(node_id_prefix)) text = text.substr(0, text.find_first_of("?#"));
    while (text.ends_with('/')) text.remove_suffix(1);

    // Starts as an error so that it has a value to hold; each branch below either replaces it or
    // returns.
    std::expected<ProjectOwner, std::string> owner = std::unexpected(std::string());
    if (text.starts_with(org_prefix)) {
        owner = owner_of(text.substr(org_prefix.size()), "organization", 2, "Invalid org project URL format");
    } else if (text.starts_with(user_prefix)) {
        owner = owner_of(text.substr(user_prefix.size()), "user", 3, "Invalid user project URL format");
    } else if (text.starts_with(node_id_prefix)) {
        // Returned without asking gh, so whether such a node exists is not checked here.
        return std::string(text);
    } else {
        return std::unexpected(project_url_hint());
    }
    if (!owner) return std::unexpected(owner.error());

    // For "acme" and 3 this gives { organization(login: "acme") { projectV2(number: 3) { id } } }.
    // Nothing is escaped, which works because a checked login holds no quotes or braces.
    const std::string query = "{ " + std::string(owner->kind) + "(login: \"" + std::string(owner->login) +
                              "\") { projectV2(number: " + std::to_string(owner->number) + ") { id } } }";

    // Looked up only after the address has passed, so a mistyped URL gets its own message even
    // where gh is not installed.
    const auto runner = gh_runner_of(locate);
    if (!runner) return std::unexpected(std::string("gh CLI not found. Install from https://cli.github.com"));

    auto ran = runner->run({"api", "graphql", "-f", "query=" + query});
    // An error here means the run itself failed; a gh that ran and reported a problem is told by
    // its exit status below.
    if (!ran) {
        const auto& failure = ran.error();
        return std::unexpected("Failed to run gh CLI: " +
                               (failure.kind == GhRunFailure::Kind::Exec ? failure.cause : failure.text()));
    }
    if (ran->exit_status != 0) return std::unexpected("gh CLI error: " + gh_text(ran->stderr_bytes));

    nlohmann::json answer;
    try {
        answer = nlohmann::json::parse(decode_utf8_lossy(ran->stdout_bytes));
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected("Failed to parse gh response: " + std::string(error.what()));
    }
    // Walks data, owner kind, projectV2 and id one level at a time, ending at null when a key is
    // missing. For a projectV2 that is null, the id step finds no object and stops.
    const nlohmann::json* level = &answer;
    for (const std::string_view key : {std::string_view("data"), owner->kind, std::string_view("projectV2"),
                                       std::string_view("id")}) {
        if (!level->is_object()) {
            level = nullptr;
            break;
        }
        const auto found = level->find(std::string(key));
        if (found == level->end()) {
            level = nullptr;
            break;
        }
        level = &*found;
    }
    if (level == nullptr || !level->is_string()) {
        return std::unexpected(std::string("Project not found. Check the URL and your gh CLI permissions."));
    }
    return level->get<std::string>();
}

std::expected<void, std::string> test_shopify_connection(std::string_view store_slug, std::string_view access_token,
                                                         const ShopifyProbe& probe) {
    const std::string connection_error = "Connection error \u2014 check your network and store slug";
    // The slug becomes part of the host the token is sent to: one that cannot
    // be a shop's own label reaches no shop, so the token goes nowhere.
    auto base = shopify_shop_base_url(store_slug);
    if (!base) return std::unexpected(connection_error);
    // The replacement address comes after the slug check, so a bad slug fails with or without it.
    if (probe.shop_base_url) base = *probe.shop_base_url;

    HttpClient client(HttpClientSettings{.ca_file = probe.ca_file});
    auto answer = client.get(*base + "/admin/api/2024-01/shop.json",
                             {{"X-Shopify-Access-Token", std::string(access_token)}},
                             HttpRequestOptions{.timeout = shopify_test_timeout});
    if (answer) return {};
    // Only an answer has a status to name; a time-out or a stop got none.
    if (answer.error().kind != HttpError::Kind::Status) return std::unexpected(connection_error);
    if (answer.error().status == 401) {
        return std::unexpected(std::string("Invalid token \u2014 check your Shopify access token"));
    }
    return std::unexpected("Shopify API error (" + std::to_string(answer.error().status) + ")");
}

std::string discord_token_message(const DiscordTokenError& error) {
    switch (error.kind) {
        case DiscordTokenError::Kind::Refused: return "Invalid token \u2014 check your Discord bot token";
        case DiscordTokenError::Kind::Unreachable: return "Connection error \u2014 could not reach Discord";
        case DiscordTokenError::Kind::Failed: break;
    }
    // The kind that falls out of the switch is split by status: 500 is named in the message, while
    // a status below 400 has no error number worth showing.
    if (error.status >= 400) return "Discord API error (" + std::to_string(error.status) + ")";
    return "Discord API error (unexpected answer)";
}

}  // namespace parvelo
