/*
 * Loads the card, puts the new products on a copy, saves that copy and then queues the issue edits
 * found by comparing the two. Each step returns on failure, so a failed save queues nothing, while
 * a failed enqueue leaves the card stored along with any edit queued before it.
 */
#include "app/card_products.h"

#include <span>

#include "app/sync/issue_phase.h"
#include "service/db/sqlite_store.h"

namespace parvelo {

std::expected<void, std::string> store_card_products(SqliteStore& store, const std::string& card_id,
                                                     const std::vector<std::string>& product_names,
                                                     const std::vector<ProductRef>& product_refs) {
    auto loaded = store.load_card(card_id);
    if (!loaded) return std::unexpected("SQLite card write error: " + loaded.error().debug_text());
    if (!*loaded) return std::unexpected("Card not found: " + card_id);

    const Card before = std::move(**loaded);
    Card after = before;
    after.product_names = product_names;
    after.product_refs_json = format_product_refs(product_refs);
    // Notes are merged, not replaced: one saved between the read above and
    // this write must survive it.
    auto written = store.save_cards(std::span(&after, 1), NoteMerge::KeepUnlisted, ProductMerge::Replace);
    if (!written) return std::unexpected("SQLite card write error: " + written.error().debug_text());
    // save_cards can succeed as a call and still return errors for single cards; with one card
    // given, the first entry is its error.
    if (!written->empty()) return std::unexpected("SQLite card write error: " + written->front().error.debug_text());

    for (const auto& edit : card_issue_edits({before}, {after})) {
        if (auto queued = enqueue_replacing(store, edit); !queued) {
            return std::unexpected("Could not queue the card's issue update: " + queued.error().debug_text());
        }
    }
    return {};
}

}  // namespace parvelo
