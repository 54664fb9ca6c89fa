#pragma once
/** A card joined with its recipient: the one form in which the data client
 * hands cards to the dashboard, and the record the sync pass builds per order.
 *
 * The snapshot owns all its texts and lists. The conversions to and from the
 * store's `Card`, and the join over the stored cards and recipients, live with
 * the sync pass in app/card_snapshots.{h,cpp}; this header is only the record,
 * so the controller and the window can use it without pulling in the pass.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "integrations/github/product_ref.h"
#include "service/db/records.h"

namespace parvelo {

struct CardSnapshot {
    std::string card_id;
    std::string recipient_name;
    std::vector<std::string> product_names;
    std::vector<ProductRef> product_refs;
    std::vector<Note> notes;
    std::vector<std::string> recipient_product_names;
    std::vector<std::string> recipient_product_urls;
    std::optional<std::string> discord_username;
    std::optional<std::string> discord_user_id;
    std::optional<std::string> shopify_customer_id;
    std::optional<std::string> shopify_order_id;
    std::optional<std::string> email;
    std::optional<std::string> shipment_status;
    std::optional<std::string> shipment_status_date;
    std::optional<std::string> unassigned_customer_name;
    std::optional<std::string> purpose;
    std::optional<std::string> purpose_color;
    std::optional<std::string> vision_rx_od;
    std::optional<std::string> vision_rx_os;
    std::optional<std::chrono::system_clock::time_point> last_updated_at;
    bool partial_data = false;
    bool is_unassigned = false;

    /** The stored card with its recipient (matched by the card's `card_id`),
     *  or with none. Defined in app/card_snapshots.cpp. */
    [[nodiscard]] static CardSnapshot from_card(Card card, const std::optional<Recipient>& recipient);
    /** The same, with the recipient by pointer (none when null): no copy of it per card. */
    [[nodiscard]] static CardSnapshot from_card(Card card, const Recipient* recipient);

    bool operator==(const CardSnapshot&) const = default;
};

/** One recipient of the last successful sync pass, as the recipient picker and
 *  the assignment handlers read it. `key` and `label` are both the recipient
 *  key. */
struct RecipientOption {
    std::string key;
    std::string label;
    std::string github_item_id;
    bool has_shopify_customer = false;

    bool operator==(const RecipientOption&) const = default;
};

}  // namespace parvelo
