#pragma once
/** The codes of the window's `connection_status` and the texts the window
 *  and the headless program show for them. */
#include <cstdint>
#include <string_view>

namespace parvelo {

/** The sync thread sends only connected, disconnected, connected_no_shopify,
 *  the two failures of `gh` itself, which say what the user can do, the
 *  two ways a shop's order listing is cut off, which say why the pass ended,
 *  and a cache it could not write; start-up also says why it runs without
 *  its database or its configuration. */
namespace connection_status {
inline constexpr std::int32_t not_configured = 0;
inline constexpr std::int32_t connecting = 1;
inline constexpr std::int32_t connected = 2;
inline constexpr std::int32_t disconnected = 3;
inline constexpr std::int32_t connected_no_shopify = 4;
/** A failed pass: no `gh` program on the search path. */
inline constexpr std::int32_t gh_not_found = 6;
/** A failed pass: `gh` answered that it is not signed in to GitHub. */
inline constexpr std::int32_t gh_signed_out = 7;
/** A failed pass: the shop's next page links went back to a page already read or did not end. */
inline constexpr std::int32_t shop_pages_endless = 8;
/** A failed pass: one of the shop's pages did not come in full within its time limit. */
inline constexpr std::int32_t shop_page_too_slow = 9;
/** A failed pass: its cards or recipients could not be written to the cache. */
inline constexpr std::int32_t store_write_failed = 10;
/** Start-up: `parvelo.db` would not open, so the program runs without it. */
inline constexpr std::int32_t database_unavailable = 11;
/** Start-up: `config.toml` is there but does not read as a configuration. */
inline constexpr std::int32_t config_unreadable = 12;

/** Whether a pass's status says it succeeded: every failure, `gh`'s own
 *  included, answers a refresh with "Refresh failed - retry". */
[[nodiscard]] constexpr bool pass_succeeded(std::int32_t status) {
    return status == connected || status == connected_no_shopify;
}
}  // namespace connection_status

/** "Not configured", "Connecting...", "Connected", "Connected (no Shopify)",
 *  "GitHub CLI not found: install gh", "GitHub CLI not signed in: run gh auth
 *  login", "Shopify orders not read: the shop's pages do not end", "Shopify
 *  orders not read: a page took too long", "Could not save to the local
 *  database: check the free disk space", "Local database will not open",
 *  "Settings file could not be read"; "Disconnected" for disconnected and
 *  every unknown code. */
[[nodiscard]] constexpr std::string_view connection_status_text(std::int32_t status) {
    switch (status) {
        case connection_status::not_configured: return "Not configured";
        case connection_status::connecting: return "Connecting...";
        case connection_status::connected: return "Connected";
        case connection_status::connected_no_shopify: return "Connected (no Shopify)";
        case connection_status::gh_not_found: return "GitHub CLI not found: install gh";
        case connection_status::gh_signed_out: return "GitHub CLI not signed in: run gh auth login";
        case connection_status::shop_pages_endless: return "Shopify orders not read: the shop's pages do not end";
        case connection_status::shop_page_too_slow: return "Shopify orders not read: a page took too long";
        case connection_status::store_write_failed: return "Could not save to the local database: check the free disk space";
        case connection_status::database_unavailable: return "Local database will not open";
        case connection_status::config_unreadable: return "Settings file could not be read";
        default: return "Disconnected";
    }
}

}  // namespace parvelo
