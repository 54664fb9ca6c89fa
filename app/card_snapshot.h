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
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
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

/** The cards of a sync result, handed over one at a time: from a list made
 *  beforehand, or straight from the store as each is read, so that a whole
 *  list of snapshots is never held beside the rows built from them. */
class CardListing {
public:
    using Visit = std::function<void(CardSnapshot&&)>;
    /** `read(visit, drop)` hands every card to `visit`; it calls `drop()`
     *  when a read failed halfway, and the cards visited until then are to
     *  be forgotten (what follows is the whole list). */
    using Read = std::function<void(const Visit&, const std::function<void()>&)>;

    /** The cards of `cards`, each freed as it is handed over. */
    CardListing(std::vector<CardSnapshot> cards)  // NOLINT(google-explicit-constructor): a list is a listing
        : read_([cards = std::move(cards)](const Visit& visit, const std::function<void()>&) mutable {
              for (auto& card : cards) visit(std::move(card));
              cards.clear();
          }) {}
    /** These cards. */
    CardListing(std::initializer_list<CardSnapshot> cards) : CardListing(std::vector<CardSnapshot>(cards)) {}
    /** No card. */
    CardListing() : CardListing(std::vector<CardSnapshot>{}) {}
    explicit CardListing(Read read) : read_(std::move(read)) {}

    /** Hands every card over, once: the listing is spent after. */
    void for_each(const Visit& visit, const std::function<void()>& drop) && {
        auto read = std::exchange(read_, Read{});
        if (read) read(visit, drop);
    }
    /** The whole list, as a list. */
    [[nodiscard]] std::vector<CardSnapshot> to_vector() && {
        std::vector<CardSnapshot> cards;
        std::move(*this).for_each([&cards](CardSnapshot&& card) { cards.push_back(std::move(card)); },
                                  [&cards] { cards.clear(); });
        return cards;
    }

private:
    Read read_;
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
