#include "app/sync/issue_phase.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/sync/card_issue_sync.h"
#include "common/log/log_line.h"
#include "app/sync/product_sync.h"
#include "integrations/github/issues_client.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
CardIssueChange card_issue_change(const Card& before, const Card& after) {
    const bool refs = before.product_refs_json != after.product_refs_json;
    return {
        .body = refs || before.shipment_status != after.shipment_status ||
                before.shipment_status_date != after.shipment_status_date,
        .title = refs || before.recipient_name != after.recipient_name ||
                 before.shopify_order_id != after.shopify_order_id,
    };
}

std::vector<CardIssueEdit> card_issue_edits(const std::vector<Card>& before, const std::vector<Card>& after) {
    // Looked up by id: a pass over many cards stays linear.
    std::unordered_map<std::string_view, const Card*> before_by_id;
    before_by_id.reserve(before.size());
    for (const auto& card : before) before_by_id.try_emplace(card.card_id, &card);

    std::vector<CardIssueEdit> edits;
    for (const auto& card : after) {
        if (!card.github_issue_number) continue;
        const auto old = before_by_id.find(card.card_id);
        if (old == before_by_id.end()) continue;
        const auto change = card_issue_change(*old->second, card);
        const auto number = *card.github_issue_number;
        if (change.body) {
            const auto payload = write_card_issue_text_edit(PendingEditKind::UpdateCardBody,
                                                            {number, card_issue_body(card_issue_record(card))});
            edits.push_back({card.card_id, PendingEditKind::UpdateCardBody, payload, number});
        }
        if (change.title) {
            const auto payload =
                write_card_issue_text_edit(PendingEditKind::UpdateCardTitle, {number, card_issue_title_of(card)});
            edits.push_back({card.card_id, PendingEditKind::UpdateCardTitle, payload, number});
        }
    }
    return edits;
}

std::expected<void, StoreError> enqueue_replacing(SqliteStore& store, const CardIssueEdit& edit) {
    // One store operation, so the flusher never runs between the removal and the queueing.
    auto queued = store.replace_pending_edit("card", edit.card_id, pending_edit_kind_name(edit.kind), edit.payload);
    if (!queued) return std::unexpected(std::move(queued.error()));
    return {};
}

void run_issue_phase(const GhIssuesClient& issues, SqliteStore& store, const ShopifyClient* shopify,
                     const std::vector<Card>& before, const StopFlag& stop) {
    if (stop_requested(stop)) return;
    if (auto synced = sync_products(issues, store, shopify, stop)) {
        log_line("[sync] Product sync complete: " + std::to_string(*synced) + " products synced");
    } else {
        log_line("[sync] Product sync failed (non-fatal): " + synced.error());
    }

    auto loaded = store.load_cards();
    const std::vector<Card> after = loaded ? std::move(*loaded) : std::vector<Card>{};
    for (const auto& edit : card_issue_edits(before, after)) {
        // Each edit is whole by itself: those not queued now are found again by the next pass.
        if (stop_requested(stop)) return;
        if (auto queued = enqueue_replacing(store, edit); queued) {
            log_line("[sync] Queued " + std::string(pending_edit_kind_name(edit.kind)) + " for " + edit.card_id + " (issue #" +
                     std::to_string(edit.issue_number) + ")");
        } else {
            log_line("[sync] Failed to queue " + std::string(pending_edit_kind_name(edit.kind)) + " for " + edit.card_id + ": " +
                     queued.error().debug_text());
        }
    }

    if (stop_requested(stop)) return;
    if (auto created = sync_card_issues(issues, store, stop); !created) {
        log_line("[sync] Card issue sync failed (non-fatal): " + created.error());
    } else if (*created > 0) {
        log_line("[sync] Card issue sync complete: " + std::to_string(*created) + " issues created");
    }
}

}  // namespace parvelo
