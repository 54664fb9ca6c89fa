#include "app/sync/issue_phase.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/sync/card_issue_sync.h"
#include "common/log/log_line.h"
#include "app/sync/product_sync.h"
#include "integrations/github/issues_client.h"
#include "service/db/sqlite_store.h"

#include <nlohmann/json.hpp>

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
        // A change that leaves the text as it was (a product put back, a
        // reference the title does not show) has nothing to write.
        if (const auto body = card_issue_body(card_issue_record(card));
            change.body && body != card_issue_body(card_issue_record(*old->second))) {
            const auto payload = write_card_issue_text_edit(PendingEditKind::UpdateCardBody, {number, body});
            edits.push_back({card.card_id, PendingEditKind::UpdateCardBody, payload, number});
        }
        if (const auto title = card_issue_title_of(card); change.title && title != card_issue_title_of(*old->second)) {
            const auto payload = write_card_issue_text_edit(PendingEditKind::UpdateCardTitle, {number, title});
            edits.push_back({card.card_id, PendingEditKind::UpdateCardTitle, payload, number});
        }
    }
    return edits;
}

std::expected<void, StoreError> enqueue_replacing(SqliteStore& store, const CardIssueEdit& edit) {
    const auto kind_name = pending_edit_kind_name(edit.kind);
    // An edit that replaces one still queued may bring back the text the issue
    // holds (a product removed and put back before the push), or the older
    // one may be on the issue already (a push in flight, cut off by a kill or
    // failed after GitHub took it): nothing here can tell. The flusher reads
    // the issue first and writes only when its text differs.
    std::string payload = edit.payload;
    auto queued_edits = store.list_pending_edits();
    if (!queued_edits) return std::unexpected(std::move(queued_edits.error()));
    const bool replaces = std::any_of(queued_edits->begin(), queued_edits->end(), [&](const PendingEdit& queued) {
        return queued.entity_type == "card" && queued.entity_id == edit.card_id && queued.edit_type == kind_name;
    });
    if (replaces) {
        if (auto read = read_card_issue_text_edit(edit.kind, nlohmann::json::parse(edit.payload, nullptr, false))) {
            read->only_if_changed = true;
            payload = write_card_issue_text_edit(edit.kind, *read);
        }
    }
    // One store operation, so the flusher never runs between the removal and the queueing.
    auto queued = store.replace_pending_edit("card", edit.card_id, kind_name, payload);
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
