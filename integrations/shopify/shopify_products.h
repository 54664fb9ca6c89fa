#pragma once
/** The one product read of the Shopify Admin API: a product's main image.
 *
 * The product id goes into the request path, so only an id of ASCII digits
 * is sent; anything else is refused before a request is made. Every failure
 * (refused id, no answer, a status of 400 or above, a body that is not JSON,
 * no image) gives no address; nothing is logged, and the token never leaves
 * the client's header.
 */
#include "integrations/shopify/shopify_orders.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace parvelo {

/** The whole request's limit for `fetch_shopify_product_image`. */
inline constexpr std::chrono::milliseconds shopify_image_timeout{8000};

/** True for a non-empty text of ASCII digits only. */
[[nodiscard]] bool is_shopify_product_id(std::string_view text);

/** The product id a Shopify product URL names: its last path segment after
 *  every trailing "/" is removed, or the whole text when it holds no "/".
 *  The text is not otherwise checked; see `is_shopify_product_id`. */
[[nodiscard]] std::string shopify_product_id_of_url(std::string_view url);

/** `product.image.src` of "GET {api}/products/{id}.json"; none on any failure. */
[[nodiscard]] std::optional<std::string> fetch_shopify_product_image(
    const ShopifyClient& client, std::string_view product_id,
    std::chrono::milliseconds timeout = shopify_image_timeout);

}  // namespace parvelo
