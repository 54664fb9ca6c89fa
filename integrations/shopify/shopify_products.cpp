/*
 * Reads a product's main image address through the shared Shopify client, checking the type of
 * each JSON level on the way down so that an unexpected answer yields no value instead of an
 * exception.
 */
#include "integrations/shopify/shopify_products.h"

#include "common/text/decimal.h"

#include <nlohmann/json.hpp>

namespace parvelo {

bool is_shopify_product_id(std::string_view text) { return is_ascii_digits(text); }

std::string shopify_product_id_of_url(std::string_view url) {
    while (url.ends_with('/')) url.remove_suffix(1);
    const auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::optional<std::string> fetch_shopify_product_image(const ShopifyClient& client, std::string_view product_id,
                                                       std::chrono::milliseconds timeout) {
    if (!is_shopify_product_id(product_id)) return std::nullopt;
    const auto answer = client.get(std::string(kShopifyApiPath) + "/products/" + std::string(product_id) + ".json",
                                   HttpRequestOptions{.timeout = timeout});
    if (!answer) return std::nullopt;
    // With false as the third argument, bad JSON gives a discarded value instead of throwing.
    const auto body = nlohmann::json::parse(answer->body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;
    const auto product = body.find("product");
    if (product == body.end() || !product->is_object()) return std::nullopt;
    const auto image = product->find("image");
    // A null image also ends here, since null is not an object.
    if (image == product->end() || !image->is_object()) return std::nullopt;
    const auto src = image->find("src");
    if (src == image->end() || !src->is_string()) return std::nullopt;
    return src->get<std::string>();
}

}  // namespace parvelo
