// One page of Shopify's order listing, as the shop answers it.
#include "fuzz/fuzz_check.h"
#include "integrations/shopify/shopify_orders.h"

#include <algorithm>

using namespace parvelo;
using fuzz::require;

namespace {

bool is_decimal(const std::string& text) {
    // The test for empty is needed, since all_of is true for an empty range and an empty id would
    // pass.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto page = parse_orders_page(fuzz::as_text(data, size));
    // A refused page is a valid outcome; the properties bind only what was read.
    if (!page) return 0;
    for (const ShopifyOrder& order : *page) {
        require(is_decimal(order.order_id) && is_decimal(order.customer_id), "orders: ids are decimal digits");
        // No email is fine, but an empty one must have been turned into none.
        require(!order.email || !order.email->empty(), "orders: an email is never empty");
        for (const auto& tag : order.tags) require(!tag.empty(), "orders: no empty tag");
    }
    return 0;
}
