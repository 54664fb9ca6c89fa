#include "app/sync/card_snapshots.h"

#include <chrono>
#include <unordered_map>
#include <utility>

#include "integrations/github/product_ref.h"
#include "integrations/github/project_row_mapper.h"

namespace parvelo {
namespace {

using Clock = std::chrono::system_clock;

/** Stored seconds the clock cannot hold (before the epoch, or past its range) read as no time. */
std::optional<Clock::time_point> time_from_unix(std::optional<std::int64_t> seconds) {
    if (!seconds || *seconds < 0) return std::nullopt;
    const auto max_seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count();
    if (*seconds > max_seconds) return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(*seconds)));
}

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
    snapshot.recipient_name = card.recipient_name.value_or(std::string{});
    snapshot.product_names = std::move(card.product_names);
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

StoredSnapshotJoin::StoredSnapshotJoin(std::vector<Recipient> recipients) {
    by_id_.reserve(recipients.size());
    for (auto& recipient : recipients) {
        auto id = recipient.recipient_id;
        by_id_.insert_or_assign(std::move(id), std::move(recipient));
    }
}

std::optional<CardSnapshot> StoredSnapshotJoin::snapshot(Card card) const {
    // Unassigned cards live in memory only; a stored one is a leftover.
    if (card.is_unassigned) return std::nullopt;
    // Assigned cards are keyed by their recipient: the join is on card_id, not recipient_id.
    const auto it = by_id_.find(card.card_id);
    return CardSnapshot::from_card(std::move(card), it == by_id_.end() ? nullptr : &it->second);
}

std::vector<CardSnapshot> snapshots_from_store(std::vector<Card> cards, std::vector<Recipient> recipients) {
    const StoredSnapshotJoin join(std::move(recipients));
    std::vector<CardSnapshot> snapshots;
    snapshots.reserve(cards.size());
    for (auto& card : cards) {
        if (auto snapshot = join.snapshot(std::move(card))) snapshots.push_back(std::move(*snapshot));
    }
    return snapshots;
}

}  // namespace parvelo
