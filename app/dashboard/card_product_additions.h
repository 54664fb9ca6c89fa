#pragma once
/** Adding a product to a card from the product dialogs: the window's rows of
 *  the card (every `all_cards` entry with its id) get the new chip, and a
 *  stored card gets its new product names and references through
 *  `DataClient::set_card_products`, so the product is still there after the
 *  next sync and after a restart. Unassigned cards are not stored; they
 *  change in the window only. */
#include "app/dashboard/dashboard_context.h"

#include <optional>
#include <string>

namespace parvelo {

/** What a card carries, read from its first `all_cards` entry and the
 *  product references of its last snapshot. */
struct CardProducts {
    std::vector<std::string> names;
    std::vector<ProductRef> refs;
    bool stored = false;
};

/** None when no `all_cards` entry has `card_id`. */
[[nodiscard]] std::optional<CardProducts> card_products_of(const DashboardContext& context,
                                                           const std::string& card_id);

/** Shows `products` on every entry with `card_id` (the last chip with
 *  `image_url`), keeps the references for the next change, and stores them
 *  for a stored card. A store error is logged and dropped: the window keeps
 *  the change until the next rebuild. Does not run the filters. */
void write_card_products(DashboardContext& context, const std::string& card_id, const CardProducts& products,
                         const std::optional<std::string>& image_url);

/** Appends `ref` unless the list holds one with the same product and serial;
 *  true when it was appended. */
bool append_ref_if_absent(std::vector<ProductRef>& refs, ProductRef ref);

}  // namespace parvelo
