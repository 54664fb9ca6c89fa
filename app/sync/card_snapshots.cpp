/*
 * Converts stored `Card` records to `CardSnapshot` and back, and joins each card with its
 * `Recipient` on the way. `snapshots_from_store` builds one `StoredSnapshotJoin`, whose
 * constructor puts the recipients in strictly increasing id order, then hands one cursor from card
 * to card so that each look-up goes on from the last. `find` depends on that order, and
 * `from_card` takes the recipient it returns, or null. `card_from_snapshot` carries only the
 * card's own fields, so nothing taken from the recipient is written back.
 */
#include "app/sync/card_snapshots.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "integrations/github/product_ref.h"
#include "integrations/github/project_row_mapper.h"

namespace parvelo {
namespace {

using Clock = std::chrono::system_clock;

/** Stored seconds the clock cannot hold (before the epoch, or past its range) read as no time. */
std::optional<Clock::time_point> time_from_unix(std::optional<std::int64_t> seconds) {
    if (!seconds || *seconds < 0) return std::nullopt;
    // The clock's own range in whole seconds. For a clock counting nanoseconds in 64 bits this is
    // 9223372036; converting a larger count to ticks would overflow.
    const auto max_seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count();
    if (*seconds > max_seconds) return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(*seconds)));
}

// Fractions of a second are cut off, so 12.9 s after the epoch is stored as 12.
std::optional<std::int64_t> unix_from_time(const std::optional<Clock::time_point>& time) {
    if (!time || *time < Clock::time_point{}) return std::nullopt;
    return static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(time->time_since_epoch()).count());
}

}  // namespace

CardSnapshot CardSnapshot::from_card(Card card, const std::optional<Recipient>& recipient) {
    return from_card(std::move(card), recipient ? &*recipient : nullptr);
}

CardSnapshot CardSnapshot::from_card(Card card, const Recipient* recipient) {
    CardSnapshot snapshot;
    snapshot.card_id = std::move(card.card_id);
    // A missing name and an empty one become the same here, so `card_from_snapshot` gives back an
    // empty string for both.
    snapshot.recipient_name = card.recipient_name.value_or(std::string{});
    snapshot.product_names = std::move(card.product_names);
    // References that cannot be parsed leave the list at its default, and the rest of the card is
    // still converted.
    if (auto refs = parse_product_refs(card.product_refs_json)) snapshot.product_refs = std::move(*refs);
    snapshot.notes = std::move(card.notes);
    if (recipient) {
        snapshot.recipient_product_names = split_comma_list(recipient->product_names);
        snapshot.recipient_product_urls = split_comma_list(recipient->product_shopify_urls);
        copy_recipient_profile(*recipient, snapshot);
    }
    snapshot.shopify_customer_id = std::move(card.shopify_customer_id);
    snapshot.shopify_order_id = std::move(card.shopify_order_id);
    snapshot.email = std::move(card.email);
    snapshot.shipment_status = std::move(card.shipment_status);
    snapshot.shipment_status_date = std::move(card.shipment_status_date);
    snapshot.unassigned_customer_name = std::move(card.unassigned_customer_name);
    snapshot.last_updated_at = time_from_unix(card.last_updated_at);
    snapshot.partial_data = card.partial_data;
    snapshot.is_unassigned = card.is_unassigned;
    return snapshot;
}

Card card_from_snapshot(const CardSnapshot& snapshot) {
    Card card;
    card.card_id = snapshot.card_id;
    card.recipient_name = snapshot.recipient_name;
    card.product_names = snapshot.product_names;
    // Written afresh from the parsed list, so the text may differ from what was stored even when
    // the references are the same.
    card.product_refs_json = format_product_refs(snapshot.product_refs);
    card.notes = snapshot.notes;
    card.shopify_order_id = snapshot.shopify_order_id;
    card.shopify_customer_id = snapshot.shopify_customer_id;
    card.email = snapshot.email;
    card.shipment_status = snapshot.shipment_status;
    card.shipment_status_date = snapshot.shipment_status_date;
    card.unassigned_customer_name = snapshot.unassigned_customer_name;
    card.partial_data = snapshot.partial_data;
    card.is_unassigned = snapshot.is_unassigned;
    card.last_updated_at = unix_from_time(snapshot.last_updated_at);
    return card;
}

StoredSnapshotJoin::StoredSnapshotJoin(std::vector<Recipient> recipients) : by_id_(std::move(recipients)) {
    const auto by_id = [](const Recipient& a, const Recipient& b) { return a.recipient_id < b.recipient_id; };
    // The store lists them by their primary key already, so this is one look.
    const auto not_increasing = [](const Recipient& a, const Recipient& b) { return !(a.recipient_id < b.recipient_id); };
    // Equal neighbours count as not increasing too, so a sorted list with a repeated id still goes
    // through the merge below.
    if (std::adjacent_find(by_id_.begin(), by_id_.end(), not_increasing) == by_id_.end()) return;
    // Stability keeps recipients with equal ids in the order given, which is what lets the later
    // one win below.
    std::stable_sort(by_id_.begin(), by_id_.end(), by_id);
    std::size_t kept = 0;
    for (auto& recipient : by_id_) {
        if (kept > 0 && by_id_[kept - 1].recipient_id == recipient.recipient_id) {
            // Overwrites the earlier holder of the id. For r10, a later r10 and r11, the later r10
            // replaces slot 0, r11 moves to slot 1 and the leftover third slot is erased.
            by_id_[kept - 1] = std::move(recipient);
        } else {
            // Until a duplicate has been met, each recipient is already in its slot, and the
            // address check avoids moving it onto itself.
            if (&by_id_[kept] != &recipient) by_id_[kept] = std::move(recipient);
            ++kept;
        }
    }
    by_id_.erase(by_id_.begin() + static_cast<std::ptrdiff_t>(kept), by_id_.end());
}

const Recipient* StoredSnapshotJoin::find(std::string_view card_id, Cursor& cursor) const {
    const auto below = [](const Recipient& recipient, std::string_view id) {
        return std::string_view(recipient.recipient_id) < id;
    };
    auto& at = cursor.at_;
    // `at` is the first recipient not below the last card looked up; a card
    // that sorts at or before the recipient before it is searched for.
    if (at == Cursor::kUnplaced || (at > 0 && !below(by_id_[at - 1], card_id))) {
        // Searches the whole list, so a cursor can also go back. With r00, r10, r20 and `at` at 2,
        // card r10 is searched for because r10 is not below itself, while r15 stays at 2 and finds
        // no match.
        at = static_cast<std::size_t>(std::lower_bound(by_id_.begin(), by_id_.end(), card_id, below) - by_id_.begin());
    } else {
        // A few recipients without a card are stepped over; past them, searched.
        constexpr int kSteps = 8;
        int steps = 0;
        while (at < by_id_.size() && below(by_id_[at], card_id)) {
            if (++steps > kSteps) {
                // Reached when a ninth recipient is still below the card. The search starts at
                // `at`, since everything before it is known to be below.
                at = static_cast<std::size_t>(
                    std::lower_bound(by_id_.begin() + static_cast<std::ptrdiff_t>(at), by_id_.end(), card_id, below) -
                    by_id_.begin());
                break;
            }
            ++at;
        }
    }
    // The position is only the first recipient not below the card, possibly the end, so the id
    // still has to be compared. The pointer refers into `by_id_` and lasts no longer than the
    // join.
    if (at < by_id_.size() && by_id_[at].recipient_id == card_id) return &by_id_[at];
    return nullptr;
}

std::optional<CardSnapshot> StoredSnapshotJoin::snapshot(Card card) const {
    Cursor fresh;
    return snapshot(std::move(card), fresh);
}

// A placed cursor holds a bare index into `by_id_`, so it must be used only with the join that
// placed it.
std::optional<CardSnapshot> StoredSnapshotJoin::snapshot(Card card, Cursor& cursor) const {
    // Unassigned cards live in memory only; a stored one is a leftover.
    if (card.is_unassigned) return std::nullopt;
    // Assigned cards are keyed by their recipient: the join is on card_id, not recipient_id.
    const Recipient* recipient = find(card.card_id, cursor);
    // The look-up reads `card.card_id`, so it has to be finished before the card is moved from
    // here.
    return CardSnapshot::from_card(std::move(card), recipient);
}

std::vector<CardSnapshot> snapshots_from_store(std::vector<Card> cards, std::vector<Recipient> recipients) {
    const StoredSnapshotJoin join(std::move(recipients));
    StoredSnapshotJoin::Cursor cursor;
    std::vector<CardSnapshot> snapshots;
    snapshots.reserve(cards.size());
    for (auto& card : cards) {
        if (auto snapshot = join.snapshot(std::move(card), cursor)) snapshots.push_back(std::move(*snapshot));
    }
    return snapshots;
}

}  // namespace parvelo
