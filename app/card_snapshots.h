#pragma once
// The conversions between the store's `Card` and `CardSnapshot`, and the join
// of stored cards with their recipients that the data client lists.
// (`CardSnapshot::from_card` is declared with the record and defined here.)

#include <optional>
#include <vector>

#include "app/card_snapshot.h"
#include "service/db/records.h"

namespace parvelo {

/** The card the sync pass writes for a snapshot; no recipient id, no issue number. */
[[nodiscard]] Card card_from_snapshot(const CardSnapshot& snapshot);

/**
 * Every stored card that is not marked unassigned, in the cards' order, joined
 * with the recipient whose `recipient_id` equals the card's `card_id`.
 */
[[nodiscard]] std::vector<CardSnapshot> snapshots_from_store(std::vector<Card> cards,
                                                             std::vector<Recipient> recipients);

}  // namespace parvelo
