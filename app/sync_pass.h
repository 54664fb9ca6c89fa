#pragma once
// One sync pass: the GitHub Project's recipients and the tagged Shopify orders
// become cards and recipients in the cache, then (with an issues client) the
// issue phase brings the GitHub issues in line. The sync thread calls
// `run_sync_pass` once per wake-up; `sync_once` is the pass itself.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/card_snapshot.h"
#include "service/entities/project_client.h"

namespace parvelo {

class SqliteStore;
class GhIssuesClient;
struct ShopifyClient;
struct ShopifyOrder;

/**
 * The two lists a data client keeps from its last successful pass. Shared by the
 * sync thread (the only writer) and the UI thread; each list is replaced whole.
 */
class SyncSnapshotHolder {
public:
    void replace(std::vector<CardSnapshot> unassigned, std::vector<RecipientOption> options);
    [[nodiscard]] std::vector<CardSnapshot> unassigned_snapshots() const;
    [[nodiscard]] std::vector<RecipientOption> recipient_options() const;

private:
    mutable std::mutex unassigned_mutex_;
    std::vector<CardSnapshot> unassigned_;
    mutable std::mutex options_mutex_;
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
    std::shared_ptr<GhIssuesClient> issues;
    std::string github_project_node_id;
};

/** The lists a successful pass hands to the data client. */
struct SyncPassOutput {
    std::vector<CardSnapshot> unassigned;
    std::vector<RecipientOption> recipient_options;
};

/** What the sync thread posts to the window after every pass. */
struct SyncPassResult {
    bool succeeded = false;
    bool shopify_token_available = false;
    std::string error;  ///< the pass's error text when it failed (already logged)
};

/** Runs one pass. The error text names why the pass failed; it has been logged already. */
[[nodiscard]] std::expected<SyncPassOutput, std::string> sync_once(const SyncPassInputs& inputs);

/**
 * Runs one pass and, when it succeeded, replaces the holder's two lists with its
 * result; a failed pass leaves them as they were.
 */
[[nodiscard]] SyncPassResult run_sync_pass(const SyncPassInputs& inputs, SyncSnapshotHolder& holder);

// The pure rules of the pass, public for their tests.

/** The trailing all-digit path segment of a Shopify customer address, or none. */
[[nodiscard]] std::optional<std::string> extract_customer_id(std::string_view profile_url);

/** The card's shipment status for an order's fulfilment status. */
[[nodiscard]] std::string shipment_status_from_fulfillment(const std::optional<std::string>& fulfillment_status);

/** "unassigned:order:{}" for an order that matched no recipient. */
[[nodiscard]] std::string unassigned_card_id(std::string_view order_id);

}  // namespace parvelo
