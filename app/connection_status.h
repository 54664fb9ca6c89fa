#pragma once
/** The codes of the window's `connection_status` and the texts the window
 *  and the headless program show for them. */
#include <cstdint>
#include <string_view>

namespace parvelo {

/** The sync thread sends only connected, disconnected, connected_no_shopify
 *  and the two failures of `gh` itself, which say what the user can do. */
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

/** Whether a pass's status says it succeeded: every failure, `gh`'s own
 *  included, answers a refresh with "Refresh failed - retry". */
[[nodiscard]] constexpr bool pass_succeeded(std::int32_t status) {
    return status == connected || status == connected_no_shopify;
}
}  // namespace connection_status

/** "Not configured", "Connecting...", "Connected", "Connected (no Shopify)",
 *  "GitHub CLI not found: install gh", "GitHub CLI not signed in: run gh auth
 *  login"; "Disconnected" for disconnected and every unknown code. */
[[nodiscard]] constexpr std::string_view connection_status_text(std::int32_t status) {
    switch (status) {
        case connection_status::not_configured: return "Not configured";
        case connection_status::connecting: return "Connecting...";
        case connection_status::connected: return "Connected";
        case connection_status::connected_no_shopify: return "Connected (no Shopify)";
        case connection_status::gh_not_found: return "GitHub CLI not found: install gh";
        case connection_status::gh_signed_out: return "GitHub CLI not signed in: run gh auth login";
        default: return "Disconnected";
    }
}

}  // namespace parvelo
