#pragma once
// The conversions between the store's `Card` and `CardSnapshot`, and the join
// of stored cards with their recipients that the data client lists.
// (`CardSnapshot::from_card` is declared with the record and defined here.)

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/card_snapshot.h"
#include "service/db/records.h"

namespace parvelo {

/** Copies the recipient's profile fields, named alike in the Project's
 *  recipient, the stored `Recipient` and `CardSnapshot`, so that every
 *  conversion between them carries the same set. */
template <class From, class To>
void copy_recipient_profile(const From& from, To& to) {
    to.discord_username = from.discord_username;
    to.discord_user_id = from.discord_user_id;
    to.purpose = from.purpose;
    to.purpose_color = from.purpose_color;
    to.vision_rx_od = from.vision_rx_od;
    to.vision_rx_os = from.vision_rx_os;
}

/** The card the sync pass writes for a snapshot; no recipient id, no issue number. */
[[nodiscard]] Card card_from_snapshot(const CardSnapshot& snapshot);

/** The join `snapshots_from_store` makes, one card at a time, for a caller
 *  that reads the cards one by one instead of holding them all. Several
 *  threads may join at once, each with a cursor of its own. */
class StoredSnapshotJoin {
public:
    /** Where a reader of cards is in the recipients, which are kept in
     *  recipient_id order: cards read in card_id order (the store's byte
     *  order) find their recipient a step or two from the last card's. */
    class Cursor {
    private:
        friend class StoredSnapshotJoin;
        static constexpr std::size_t kUnplaced = static_cast<std::size_t>(-1);
        std::size_t at_ = kUnplaced;
    };

    /** Of two recipients with one id, the later is the one joined. */
    explicit StoredSnapshotJoin(std::vector<Recipient> recipients);
    /** The card joined with its recipient; none for a card marked unassigned. */
    [[nodiscard]] std::optional<CardSnapshot> snapshot(Card card) const;
    /** The same, going on from where `cursor` was left; cards in any order join alike. */
    [[nodiscard]] std::optional<CardSnapshot> snapshot(Card card, Cursor& cursor) const;

private:
    [[nodiscard]] const Recipient* find(std::string_view card_id, Cursor& cursor) const;

    /** Sorted by recipient_id, one per id. */
    std::vector<Recipient> by_id_;
};

/**
 * Every stored card that is not marked unassigned, in the cards' order, joined
 * with the recipient whose `recipient_id` equals the card's `card_id`.
 */
[[nodiscard]] std::vector<CardSnapshot> snapshots_from_store(std::vector<Card> cards,
                                                             std::vector<Recipient> recipients);

}  // namespace parvelo
