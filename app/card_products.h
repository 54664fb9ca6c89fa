#pragma once
/** Changing which products a card carries.
 *
 * A card's product names and references are the window's to change (a chip
 * removed, a product or unit added), and a sync pass only carries them over.
 * The change is stored first, then the card's issue gets its new body and
 * title through the pending-edit queue, so it reaches GitHub even when the
 * push has to wait for a later run.
 */
#include <expected>
#include <string>
#include <vector>

#include "integrations/github/product_ref.h"

namespace parvelo {

class SqliteStore;

/** Writes the card's product names and references and queues its issue
 *  update (when the card has an issue and the references changed). The
 *  card's notes are left as they are, also a note stored meanwhile. Errors:
 *  "Card not found: {id}", "SQLite card write error: {}", and "Could not
 *  queue the card's issue update: {}" (the products are stored then). Safe on
 *  any thread that may use the store. */
[[nodiscard]] std::expected<void, std::string> store_card_products(SqliteStore& store, const std::string& card_id,
                                                                 const std::vector<std::string>& product_names,
                                                                 const std::vector<ProductRef>& product_refs);

}  // namespace parvelo
