#pragma once
// Products and their serial units follow the open "pv-product" issues and
// their sub-issues; with a Shopify client a missing product image is looked
// up on Shopify and written into the product's issue.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/sync/stop_flag.h"

namespace parvelo {

class SqliteStore;
class GhIssuesClient;
class ShopifyClient;

/** At most this many open issues come back from one listing; a full listing may be cut short. */
inline constexpr std::size_t open_issue_listing_limit = 1000;

/**
 * Stores every product read from an open product issue and its units, removes
 * stale products (only after a complete listing), and fetches missing images.
 * Returns the number of product issues stored, or an error text.
 */
[[nodiscard]] std::expected<int, std::string> sync_products(const GhIssuesClient& issues, SqliteStore& store,
                                                            const ShopifyClient* shopify, const StopFlag& stop = {});

/** The all-digit Shopify product id after the URL's last "/" and before its "?"; none when empty or not digits. */
[[nodiscard]] std::optional<std::string> shopify_product_id_from_url(std::string_view url);

}  // namespace parvelo
