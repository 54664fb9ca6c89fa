/*
 * Carries out the issue side of a sync pass: products first, then edits for cards that changed,
 * then the creation of card issues. The caller hands in the cards as they were before; the phase
 * loads them again from the store, pairs the two lists by card id and turns each difference into a
 * body or title edit. Those edits are put in the store's pending queue, not sent from here. A step
 * that fails is logged and the later ones still run.
 */
#include "app/issue_phase.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <nlohmann/json.hpp>

#include "app/card_issue_sync.h"
#include "app/product_sync.h"
#include "integrations/github/issues_client.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

void log_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

std::string card_edit_payload(std::string_view text_key, std::string_view text, std::int64_t issue_number) {
    // nlohmann's object keeps its keys sorted, which is the byte order the payload needs.
    nlohmann::json payload = nlohmann::json::object();
    payload[std::string(text_key)] = std::string(text);
    payload["issue_number"] = issue_number;
    // Invalid UTF-8 in the text is replaced with U+FFFD; the default handler would throw here.
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Changed product refs set both flags. If only the shipment status differs, the result is body
// true, title false; if only the recipient name differs, the reverse.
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
    // The keys are views into the strings of `before`, which must stay unchanged while the map is
    // used. For a repeated id the first card wins.
    for (const auto& card : before) before_by_id.try_emplace(card.card_id, &card);

    std::vector<CardIssueEdit> edits;
    for (const auto& card : after) {
        if (!card.github_issue_number) continue;
        const auto old = before_by_id.find(card.card_id);
        // A card absent from `before` has no old state to compare, so it yields no edit.
        if (old == before_by_id.end()) continue;
        const auto change = card_issue_change(*old->second, card);
        const auto number = *card.github_issue_number;
        if (change.body) {
            edits.push_back({card.card_id, "UpdateCardBody",
                             card_edit_payload("body", card_issue_body(card_issue_record(card)), number), number});
        }
        if (change.title) {
            edits.push_back({card.card_id, "UpdateCardTitle", card_edit_payload("title", card_issue_title_of(card), number),
                             number});
        }
    }
    return edits;
}

std::expected<void, StoreError> enqueue_replacing(SqliteStore& store, const CardIssueEdit& edit) {
    // One store operation, so the flusher never runs between the removal and the queueing.
    auto queued = store.replace_pending_edit("card", edit.card_id, edit.edit_type, edit.payload);
    if (!queued) return std::unexpected(std::move(queued.error()));
    return {};
}

void run_issue_phase(const GhIssuesClient& issues, SqliteStore& store, const ShopifyClient* shopify,
                     const std::vector<Card>& before) {
    if (auto synced = sync_products(issues, store, shopify)) {
        log_line("[sync] Product sync complete: " + std::to_string(*synced) + " products synced");
    } else {
        log_line("[sync] Product sync failed (non-fatal): " + synced.error());
    }

    // A failed load counts as an empty list: no edit is queued, and the phase goes on.
    auto loaded = store.load_cards();
    const std::vector<Card> after = loaded ? std::move(*loaded) : std::vector<Card>{};
    for (const auto& edit : card_issue_edits(before, after)) {
        if (auto queued = enqueue_replacing(store, edit); queued) {
            log_line("[sync] Queued " + edit.edit_type + " for " + edit.card_id + " (issue #" +
                     std::to_string(edit.issue_number) + ")");
        } else {
            log_line("[sync] Failed to queue " + edit.edit_type + " for " + edit.card_id + ": " +
                     queued.error().debug_text());
        }
    }

    // Comes after the comparison: a card that first gets its issue number here was skipped above,
    // so this pass queues no edit for it.
    if (auto created = sync_card_issues(issues, store); !created) {
        log_line("[sync] Card issue sync failed (non-fatal): " + created.error());
    } else if (*created > 0) {
        log_line("[sync] Card issue sync complete: " + std::to_string(*created) + " issues created");
    }
}

}  // namespace parvelo
