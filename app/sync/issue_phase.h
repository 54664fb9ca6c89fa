#pragma once
// The issue phase of a sync pass: product issues into the cache, edits queued
// for card issues whose stored data changed, missing card issues created.
// Nothing here fails the pass; failures are logged as "(non-fatal)".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sync/stop_flag.h"
#include "service/db/pending_edit_kind.h"
#include "service/db/records.h"

namespace parvelo {

class SqliteStore;
class GhIssuesClient;
class ShopifyClient;

/** Which parts of a card's issue differ between two reads of the card. */
struct CardIssueChange {
    bool body = false;   ///< product references, shipment status or its date
    bool title = false;  ///< product references, recipient name or order id

    friend bool operator==(const CardIssueChange&, const CardIssueChange&) = default;
};

[[nodiscard]] CardIssueChange card_issue_change(const Card& before, const Card& after);

/** The compact payload of an "UpdateCardBody" ("body") or "UpdateCardTitle" ("title") edit:
 *  members `text_key` and "issue_number" in key order; invalid UTF-8 becomes U+FFFD. */
[[nodiscard]] std::string card_edit_payload(std::string_view text_key, std::string_view text,
                                            std::int64_t issue_number);

/** One edit to queue: entity type "card", the card's id, the type and its compact payload. */
struct CardIssueEdit {
    std::string card_id;
    PendingEditKind kind = PendingEditKind::UpdateCardBody;  ///< UpdateCardBody or UpdateCardTitle
    std::string payload;
    std::int64_t issue_number = 0;

    friend bool operator==(const CardIssueEdit&, const CardIssueEdit&) = default;
};

/**
 * The edits for every card of `after` that has an issue and a changed body or
 * title against the first card of `before` with its id; body before title.
 * Cards new since `before` get none.
 */
[[nodiscard]] std::vector<CardIssueEdit> card_issue_edits(const std::vector<Card>& before,
                                                          const std::vector<Card>& after);

/**
 * Queues the edit after removing every queued edit of the same card and type,
 * so that an older text still waiting for a retry can never overwrite it. Both
 * happen in one store transaction, so the flusher never sees the queue between them.
 */
[[nodiscard]] std::expected<void, StoreError> enqueue_replacing(SqliteStore& store, const CardIssueEdit& edit);

/** Runs the three steps on the sync thread; `shopify` may be null. */
void run_issue_phase(const GhIssuesClient& issues, SqliteStore& store, const ShopifyClient* shopify,
                     const std::vector<Card>& before, const StopFlag& stop = {});

}  // namespace parvelo
