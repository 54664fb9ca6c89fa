/*
 * Takes one product chip off a card. The row and chip indexes are turned into a card id and a list
 * of names, and for a stored card the matching product reference is worked out through the
 * catalogue. The shortened names and references go to the client first, and a failure there ends
 * the removal with the window unchanged. After that the card's rows, the kept references and the
 * filtered list follow, in that order. Unassigned cards skip the write and keep their references
 * as they are.
 */
#include "app/dashboard/cards/card_product_handlers.h"

#include "common/log/log_line.h"
#include "common/text/debug_quote.h"
#include "common/text/trim.h"

#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/cards/card_product_additions.h"
#include "app/dashboard/item_edits.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"
#include "service/db/sqlite_store.h"

#include <algorithm>

namespace parvelo {
namespace {

std::string trimmed(const std::string& text) { return std::string(trim_unicode_space(text)); }

// Product id -> trimmed name, from the catalogue of the current client's store.
std::unordered_map<std::string, std::string> product_names_by_id(const CurrentClient& current) {
    // Stays empty without a store or when the catalogue cannot be read. No reference can then be
    // matched to a chip, so refs_without_chip returns them all.
    std::unordered_map<std::string, std::string> names;
    if (!current.store) return names;
    auto products = current.store->list_products();
    if (!products) return names;
    for (const auto& product : *products) names.emplace(product.product_id, trimmed(product.name));
    return names;
}

}  // namespace

// Chips carry only names and references only ids, so the two are matched by name and by position
// among equal names. With chips Lens, Case, Lens and index 2, one Lens comes before, so the rank
// is 1; the first Lens reference is passed over and the second is dropped. This relies on both
// lists holding equal names in the same order.
std::vector<ProductRef> refs_without_chip(const std::vector<std::string>& chip_names, std::size_t removed_index,
                                          const std::vector<ProductRef>& refs,
                                          const std::unordered_map<std::string, std::string>& products) {
    if (removed_index >= chip_names.size()) return refs;
    const std::string name = trimmed(chip_names[removed_index]);
    const auto rank = static_cast<std::size_t>(
        std::count_if(chip_names.begin(), chip_names.begin() + static_cast<std::ptrdiff_t>(removed_index),
                      [&](const std::string& other) { return trimmed(other) == name; }));
    std::size_t seen = 0;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const auto product = products.find(refs[i].product_id);
        // A reference whose product is not in the catalogue has no name to compare, so it is kept
        // and does not count towards the rank.
        if (product == products.end() || product->second != name) continue;
        if (seen++ != rank) continue;
        auto kept = refs;
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
        return kept;
    }
    // No reference stands behind this chip, for example a second Lens chip with only one Lens
    // reference, so none is dropped in its place.
    return refs;
}

namespace {
constexpr const char* unassigned_removal_text =
    "Removed until the next sync: a card without a recipient is not stored";
}  // namespace

void handle_remove_card_product(DashboardContext& context, int card_index, int product_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    const std::string card_id = row->card_id;
    auto names = badge_names(*row);
    // An index outside the current chips, negative ones included, does nothing.
    if (product_index < 0 || static_cast<std::size_t>(product_index) >= names.size()) return;
    const auto index = static_cast<std::size_t>(product_index);
    const std::string removed = names[index];
    // A copy, because refs_without_chip needs the full list with the removed chip still in it to
    // count the equal names before it.
    auto remaining = names;
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(index));

    // Taken once, so the catalogue, the write and the later edit all use the same client even if
    // the current one changes.
    const auto current = context.current_client();
    // Stays unset when nothing was written, which leaves the kept references alone. A set but
    // empty list means that the last reference went.
    std::optional<std::vector<ProductRef>> new_refs;
    // An unassigned card lives in memory only: its chips change in the window.
    if (!row->is_unassigned && current->client) {
        const auto stored_refs = context.card_list.product_refs.find(card_id);
        const auto refs = stored_refs == context.card_list.product_refs.end() ? std::vector<ProductRef>{} : stored_refs->second;
        new_refs = refs_without_chip(names, index, refs, product_names_by_id(*current));
        if (auto written = current->client->set_card_products(card_id, remaining, *new_refs); !written) {
            // The chip stays: the card still carries the product.
            log_parts("[product] card_id=", debug_quote(card_id), " product ", debug_quote(removed),
                      " not removed: ", written.error());
            show_status_toast(context.window, card_products_failed_text(written.error()), {.is_error = true},
                              context.toast_timer);
            return;
        }
    }

    edit_cards(context, card_id, [&](CardData& card) {
        // Cleared only with the last chip; while other products remain the text stays.
        if (remaining.empty()) card.pending_text.clear();
        set_product_badges_from_names(card, remaining);
    });
    if (new_refs) {
        // An empty list is erased, not kept; readers treat a missing entry as no references.
        if (new_refs->empty()) {
            context.card_list.product_refs.erase(card_id);
        } else {
            context.card_list.product_refs[card_id] = *new_refs;
        }
    }
    if (!removed.empty() && current->client) {
        (void)dispatch_item_edit(*current->client, DeactivateItem{.card_id = card_id, .item_id = removed});
    }
    // Runs after the rows and references have changed, so the list is filtered on the new
    // products.
    apply_filters(context);
    if (row->is_unassigned) {
        // Nothing stored holds this card: the next sync brings the product back.
        show_status_toast(context.window, unassigned_removal_text, {}, context.toast_timer);
    }
}

void register_card_product_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context) {
    // The callback holds its own shared pointer, so the context lives for as long as the window
    // keeps the handler.
    auto c = context;
    window.on_remove_card_product([c](int card_index, int product_index) {
        handle_remove_card_product(*c, card_index, product_index);
    });
}

}  // namespace parvelo
