#pragma once
/** The two checks "Save Settings" makes before it stores anything: the GitHub
 *  Project field names a real Project (its node id, through `gh`), and the
 *  Shopify store slug and access token reach the store.
 *
 *  Both block the calling thread (a `gh` run, one HTTPS request of up to 8 s),
 *  so the settings handlers run them on a background job. Every failure is
 *  the text the settings dialog shows; neither check logs, stores anything
 *  or touches the window. */
#include "integrations/discord/discord_client.h"
#include "integrations/github/gh_runner.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace parvelo {

/** How `parse_project_url` finds `gh`; `locate_gh()` with the runner's
 *  default time limit when unset. */
using GhLocator = std::function<std::optional<GhRunner>()>;

/** The runner `locate` gives, or, when it is unset, one for `locate_gh()`'s
 *  `gh`; none when no `gh` is found. */
[[nodiscard]] std::optional<GhRunner> gh_runner_of(const GhLocator& locate, GhRunnerOptions options = {});

/** "Enter a GitHub project URL like https://github.com/orgs/MyOrg/projects/1". */
[[nodiscard]] std::string project_url_hint();

/** A GitHub login: letters, digits and single hyphens, neither first nor
 *  last, at most 39 characters. Only such a login goes into the query. */
[[nodiscard]] bool is_github_login(std::string_view login);

/** The Project's node id for an organisation or user Project URL on
 *  github.com (asked of `gh`; a query or fragment is ignored), or a text
 *  starting "PVT_" unchanged; else the message for the dialog. */
[[nodiscard]] std::expected<std::string, std::string> parse_project_url(std::string_view url,
                                                                        const GhLocator& locate = {});

/** Where `test_shopify_connection` sends its request. */
struct ShopifyProbe {
    /** "scheme://host[:port]" standing in for "https://{slug}.myshopify.com";
     *  tests aim it at a loopback server. */
    std::optional<std::string> shop_base_url{};
    /** Root certificates for that server (see `HttpClientSettings::ca_file`). */
    std::optional<std::filesystem::path> ca_file{};
};

/** The whole request's limit. */
inline constexpr std::chrono::milliseconds shopify_test_timeout{8000};

/** One authenticated GET of the shop; nothing on a status below 400, else
 *  "Connection error — check your network and store slug" (no answer, or a
 *  slug that cannot be a shop host, in which case nothing is sent),
 *  "Invalid token — check your Shopify access token" (401) or
 *  "Shopify API error ({status})". */
[[nodiscard]] std::expected<void, std::string> test_shopify_connection(std::string_view store_slug,
                                                                       std::string_view access_token,
                                                                       const ShopifyProbe& probe = {});

/** What the settings dialog says of a Discord bot token that Discord did not
 *  take (`check_bot_token`): "Invalid token — check your Discord bot token"
 *  (refused), "Connection error — could not reach Discord" (no answer),
 *  "Discord API error ({status})", or "Discord API error (unexpected
 *  answer)" for an answer that is no guild list. */
[[nodiscard]] std::string discord_token_message(const DiscordTokenError& error);

}  // namespace parvelo
