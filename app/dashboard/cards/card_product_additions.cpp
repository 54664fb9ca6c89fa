/*
 * Reads a card's products into one value and writes a changed value back, to the store and then to
 * the window. The value from card_products_of can be extended, with the two helpers at the end
 * guarding against duplicates, and is then handed whole to write_card_products. The references
 * kept in the context link the two: the write replaces them, and the next read starts from them.
 */
#include "app/dashboard/cards/card_product_additions.h"

#include "common/log/log_line.h"
#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/status_toast.h"
#include "common/text/debug_quote.h"
#include "common/text/trim.h"

#include <algorithm>

namespace parvelo {

std::optional<CardProducts> card_products_of(const DashboardContext& context, const std::string& card_id) {
    const CardData* entry = find_card(context, card_id);
    if (entry == nullptr) return std::nullopt;
    CardProducts products;
    products.names = badge_names(*entry);
    // A card without kept references is normal and yields an empty list. Looking it up with find
    // also avoids adding an entry, which the const context would not allow.
    if (const auto refs = context.card_list.product_refs.find(card_id); refs != context.card_list.product_refs.end()) {
        products.refs = refs->second;
    }
    // Carried along so that the later write knows whether to call the client without looking the
    // card up again.
    products.stored = !entry->is_unassigned;
    return products;
}

std::string card_products_failed_text(std::string_view error) {
    return failure_toast_text("save the card's products", failure_reason_of(error));
}

std::expected<void, std::string> write_card_products(DashboardContext& context, const std::string& card_id,
                                                     const CardProducts& products,
                                                     const std::optional<std::string>& image_url) {
    const auto current = context.current_client();
    if (products.stored && current->client) {
        if (auto stored = current->client->set_card_products(card_id, products.names, products.refs); !stored) {
            log_parts("[product] card_id=", debug_quote(card_id), " products not stored: ", stored.error());
            // The toast and the caller get the same text; it is moved into the return value only
            // after the toast has used it.
            auto text = card_products_failed_text(stored.error());
            show_status_toast(context.window, text, {.is_error = true}, context.toast_timer);
            return std::unexpected(std::move(text));
        }
    }
    edit_cards(context, card_id, [&](CardData& card) {
        set_product_badges(card, products.names, image_url);
        // The shipped list shows the same names while the card shows a shipment.
        if (!card.shipment_label.empty()) card.product_names = products.names;
    });
    // Reached only when no write failed, so a refused change never becomes the base for the next
    // one.
    context.card_list.product_refs[card_id] = products.refs;
    return {};
}

// Both sides are trimmed first, so " Lens " matches "lens". Letters outside ASCII must match
// exactly.
bool shows_product_name(const std::vector<std::string>& names, std::string_view name) {
    const auto wanted = trim_unicode_space(name);
    return std::any_of(names.begin(), names.end(), [&](const std::string& shown) {
        return equal_ignoring_ascii_case(trim_unicode_space(shown), wanted);
    });
}

bool append_ref_if_absent(std::vector<ProductRef>& refs, ProductRef ref) {
    if (std::find(refs.begin(), refs.end(), ref) != refs.end()) return false;
    refs.push_back(std::move(ref));
    return true;
}

}  // namespace parvelo
