#pragma once
/** The "x" of a card's product chip: the product leaves the card for good.
 *  A stored card's new product list is written through the data client first
 *  (names and references, with the card's issue update queued), and the
 *  card's rows change only once that write succeeded. */
#include "app/dashboard/dashboard_context.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace parvelo {

class MainWindow;

void register_card_product_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context);

void handle_remove_card_product(DashboardContext& context, int card_index, int product_index);

/** The references left when the chip `removed_index` of `chip_names` goes: a
 *  chip is the n-th chip with its name, and takes the n-th reference whose
 *  product has that name in `products` (product id -> name). A chip with no
 *  such reference (a name not in the catalogue) leaves the references as
 *  they are. */
[[nodiscard]] std::vector<ProductRef> refs_without_chip(
    const std::vector<std::string>& chip_names, std::size_t removed_index, const std::vector<ProductRef>& refs,
    const std::unordered_map<std::string, std::string>& products);

}  // namespace parvelo
