#pragma once
/** Adding a product to a card from the product dialogs: a stored card gets
 *  its new product names and references through
 *  `DataClient::set_card_products` first, so the product is still there
 *  after the next sync and after a restart, and the window's rows of the card
 *  (every `all_cards` entry with its id) get the new chip once it is stored.
 *  Unassigned cards are not stored; they change in the window only. */
#include "app/dashboard/dashboard_context.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/** "Could not save the card's products: {reason}.", the reason that
 *  `error` (the data client's text, which goes to the log) tells. */
[[nodiscard]] std::string card_products_failed_text(std::string_view error);

/** Stores `products` for a stored card first; only once that write
 *  succeeded (or the card is not stored) does every entry with `card_id`
 *  show them (the last chip with `image_url`) and the references are kept
 *  for the next change. A failed write changes nothing in the window: it is
 *  shown as an error toast (`card_products_failed_text`) and returned. Does
 *  not run the filters. */
[[nodiscard]] std::expected<void, std::string> write_card_products(DashboardContext& context,
                                                                   const std::string& card_id,
                                                                   const CardProducts& products,
                                                                   const std::optional<std::string>& image_url);

/** Whether `names` holds `name`, ignoring the case of ASCII letters: the
 *  rule by which a card shows a product once. */
[[nodiscard]] bool shows_product_name(const std::vector<std::string>& names, std::string_view name);

/** Appends `ref` unless the list holds one with the same product and serial;
 *  true when it was appended. */
bool append_ref_if_absent(std::vector<ProductRef>& refs, ProductRef ref);

}  // namespace parvelo
