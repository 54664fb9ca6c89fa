#pragma once
// One sync pass: the GitHub Project's recipients and the tagged Shopify orders
// become cards and recipients in the cache, then (with an issues client) the
// issue phase brings the GitHub issues in line. The sync thread calls
// `run_sync_pass` once per wake-up; `sync_once` is the pass itself.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/card_snapshot.h"
#include "app/sync/stop_flag.h"
#include "integrations/shopify/shopify_orders.h"
#include "service/entities/project_client.h"

namespace parvelo {

class SqliteStore;
class GhIssuesClient;
class RecipientFieldWrites;

/**
 * The two lists a data client keeps from its last successful pass. Shared by the
 * sync thread (the only writer) and the UI thread; each list is replaced whole.
 */
class SyncSnapshotHolder {
public:
    void replace(std::vector<CardSnapshot> unassigned, std::vector<RecipientOption> options);
    [[nodiscard]] std::vector<CardSnapshot> unassigned_snapshots() const;
    [[nodiscard]] std::vector<RecipientOption> recipient_options() const;
    /** The unassigned snapshot with `card_id`, none when the last pass has none. */
    [[nodiscard]] std::optional<CardSnapshot> unassigned_snapshot(std::string_view card_id) const;
    /** Forgets the unassigned snapshot with `card_id` (a card that was given a recipient). */
    void drop_unassigned(std::string_view card_id);

private:
    // One lock for both lists: they are replaced together, so a reader never
    // sees one pass's unassigned cards with another pass's recipients.
    mutable std::mutex mutex_;
    std::vector<CardSnapshot> unassigned_;
    std::vector<RecipientOption> options_;
};

/** What a pass works with. Every client but the store may be absent. */
struct SyncPassInputs {
    std::shared_ptr<SqliteStore> store;
    /// Absent when `gh` was not found when the sync thread started: the pass then fails at once.
    ProjectClientPtr project;
    /// Present only when a Shopify access token resolved.
    std::shared_ptr<const ShopifyClient> shopify;
    /// The sync thread's own issues client; without it the issue phase is left out.
    std::shared_ptr<const GhIssuesClient> issues;
    std::string github_project_node_id;
    /// Checked before each `gh` call and each store write: a stopped pass ends
    /// at its next step, and what it had not done yet is left for the next run.
    StopFlag stop;
    /// The dashboard's saves this pass's Project read may be older than; the
    /// recipients are upserted through it when it is there.
    std::shared_ptr<RecipientFieldWrites> recipient_writes;
};

/** The lists a successful pass hands to the data client. */
struct SyncPassOutput {
    std::vector<CardSnapshot> unassigned;
    std::vector<RecipientOption> recipient_options;
    /// Set when the order listing failed: the lists hold what was read, and the
    /// pass still counts as failed ("Disconnected", or why the listing was cut off).
    std::optional<OrderListingError> order_listing_error;
    /// Set when cards or recipients could not be written to the cache (a full
    /// disk): the lists are published all the same, and the pass counts as failed.
    std::optional<std::string> store_write_error;
};

/** What the sync thread posts to the window after every pass. */
struct SyncPassResult {
    bool succeeded = false;
    bool shopify_token_available = false;
    std::string error;  ///< why the pass failed; empty when it succeeded
    /// The pass wrote its cards and recipients and published its lists, also
    /// when it then failed (an order listing that failed halfway).
    bool stored = false;
    /// How the order listing stopped when the pass failed for it.
    std::optional<OrderListingError::Kind> order_listing_failure{};
    /// Some of its cards or recipients were not written to the cache.
    bool store_write_failed = false;
};

/** Runs one pass; its progress and failures go to standard error as "[sync]" lines. */
[[nodiscard]] std::expected<SyncPassOutput, std::string> sync_once(const SyncPassInputs& inputs);

/**
 * Runs one pass and replaces the holder's two lists with what it read. A pass
 * that could not read the Project leaves them as they were; one whose order
 * listing failed still publishes the recipients and the cards it built, and
 * reports the failure.
 */
[[nodiscard]] SyncPassResult run_sync_pass(const SyncPassInputs& inputs, SyncSnapshotHolder& holder);

// The pure rules of the pass, public for their tests.

/** The trailing all-digit path segment of a Shopify customer address, or none. */
[[nodiscard]] std::optional<std::string> extract_customer_id(std::string_view profile_url);

/** The card's shipment status for an order's fulfilment status. */
[[nodiscard]] std::string shipment_status_from_fulfillment(const std::optional<std::string>& fulfillment_status);

/** "unassigned:order:{}" for an order that matched no recipient. */
[[nodiscard]] std::string unassigned_card_id(std::string_view order_id);

/** Shopify customer id to the position of its recipient; the first recipient of an id keeps it. Logs each entry. */
[[nodiscard]] std::unordered_map<std::string, std::size_t> build_customer_map(
    const std::vector<ProjectRecipient>& recipients);

/** The orders of one listing turned into cards, in the listing's order. */
struct OrderCards {
    std::vector<CardSnapshot> matched;     ///< one per order of a known customer; written to the store
    std::vector<CardSnapshot> unassigned;  ///< "unassigned:order:{}"; kept in memory only
};

[[nodiscard]] OrderCards cards_from_orders(const std::vector<ProjectRecipient>& recipients,
                                           const std::unordered_map<std::string, std::size_t>& customer_map,
                                           const std::vector<ShopifyOrder>& orders,
                                           std::chrono::system_clock::time_point now);

/**
 * The card the pass stores for a matched snapshot. What the orders cannot know
 * (product names and references, notes, the recipient link) comes from the
 * stored card when the snapshot has none.
 */
[[nodiscard]] Card card_to_store(const CardSnapshot& matched, const Card* stored);

}  // namespace parvelo
