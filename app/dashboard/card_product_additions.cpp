/*
 * Reads a card's product names and references out of the window's data and writes a changed set
 * back. `card_products_of` returns a copy, so additions to it, such as through
 * `append_ref_if_absent`, show nowhere until `write_card_products` takes it. That call changes the
 * rows first and asks the data client last.
 */
#include "app/dashboard/card_product_additions.h"

#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_rows.h"

#include <algorithm>
#include <iostream>

namespace parvelo {

std::optional<CardProducts> card_products_of(const DashboardContext& context, const std::string& card_id) {
    const CardData* entry = find_card(context, card_id);
    if (entry == nullptr) return std::nullopt;
    CardProducts products;
    products.names = badge_names(*entry);
    // A card without an entry here still gets a result, with an empty reference list.
    if (const auto refs = context.product_refs.find(card_id); refs != context.product_refs.end()) {
        products.refs = refs->second;
    }
    products.stored = !entry->is_unassigned;
    return products;
}

void write_card_products(DashboardContext& context, const std::string& card_id, const CardProducts& products,
                         const std::optional<std::string>& image_url) {
    edit_cards(context, card_id, [&](CardData& card) {
        set_product_badges(card, products.names, image_url);
        // The shipped list shows the same names while the card shows a shipment.
        if (!card.shipment_label.empty()) card.product_names = products.names;
    });
    // Written before the `stored` check, so an unassigned card's next `card_products_of` finds
    // these references too.
    context.product_refs[card_id] = products.refs;
    if (!products.stored) return;
    const auto current = context.current_client();
    if (!current->client) return;
    if (auto stored = current->client->set_card_products(card_id, products.names, products.refs); !stored) {
        std::cerr << "[product] Could not store the products of card " << card_id << ": " << stored.error() << '\n';
    }
}

bool append_ref_if_absent(std::vector<ProductRef>& refs, ProductRef ref) {
    if (std::find(refs.begin(), refs.end(), ref) != refs.end()) return false;
    refs.push_back(std::move(ref));
    return true;
}

}  // namespace parvelo
