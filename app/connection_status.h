#pragma once
/** The codes of the window's `connection_status` and the texts the window
 *  and the headless program show for them. */
#include <cstdint>
#include <string_view>

namespace parvelo {

/** The sync thread sends only connected, disconnected and connected_no_shopify. */
namespace connection_status {
inline constexpr std::int32_t not_configured = 0;
inline constexpr std::int32_t connecting = 1;
inline constexpr std::int32_t connected = 2;
inline constexpr std::int32_t disconnected = 3;
inline constexpr std::int32_t connected_no_shopify = 4;
}  // namespace connection_status

/** "Not configured", "Connecting...", "Connected", "Connected (no Shopify)";
 *  "Disconnected" for disconnected and every unknown code. */
[[nodiscard]] constexpr std::string_view connection_status_text(std::int32_t status) {
    switch (status) {
        case connection_status::not_configured: return "Not configured";
        case connection_status::connecting: return "Connecting...";
        case connection_status::connected: return "Connected";
        case connection_status::connected_no_shopify: return "Connected (no Shopify)";
        default: return "Disconnected";
    }
}

}  // namespace parvelo
