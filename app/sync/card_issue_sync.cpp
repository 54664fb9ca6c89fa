#include "app/sync/card_issue_sync.h"
#include "app/sync/unix_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "common/log/log_line.h"
#include "integrations/github/issues_client.h"
#include "integrations/github/product_ref.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

std::vector<CardProductRef> card_refs(const Card& card) {
    auto refs = parse_card_product_refs(card.product_refs_json);
    return refs ? std::move(*refs) : std::vector<CardProductRef>{};
}

// The open "pv-card" issues whose body names `card_id`, lowest number first.
std::vector<std::int64_t> card_issues_naming(const std::vector<GhIssueRow>& rows, std::string_view card_id) {
    std::vector<std::int64_t> found;
    for (const auto& row : rows) {
        const auto body = parse_issue_body(row.body);
        if (!body || !body->is_object()) continue;
        const auto named = body->find("card_id");
        if (named == body->end() || !named->is_string() || named->get<std::string>() != card_id) continue;
        found.push_back(row.number);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// A day before a creation mark's "YYYY-MM-DDTHH:MM:SSZ": the listing's lower
// bound, with room for a clock that differs from GitHub's. An unreadable mark
// gives the start of time, so nothing is missed.
std::string listing_since(const std::string& started_at) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (std::sscanf(started_at.c_str(), "%4d-%2u-%2u", &year, &month, &day) != 3) return "1970-01-01T00:00:00Z";
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    if (!date.ok()) return "1970-01-01T00:00:00Z";
    const auto seconds = std::chrono::sys_seconds(std::chrono::sys_days(date) - std::chrono::days{1});
    return format_utc_timestamp(seconds.time_since_epoch().count());
}

}  // namespace

std::string utc_date_from_unix(std::int64_t unix_seconds) {
    // The store's timestamp already does the calendar arithmetic (and the
    // clamp before 1970); the date is the part before its time.
    auto timestamp = format_utc_timestamp(unix_seconds);
    timestamp.resize(timestamp.find('T'));
    return timestamp;
}

std::string today_utc_date() {
    return utc_date_from_unix(unix_now());
}

CardIssueBody card_issue_record(const Card& card) {
    CardIssueBody body;
    body.schema_version = 1;
    body.card_id = card.card_id;
    body.recipient_key = card.recipient_id.value_or(std::string{});
    body.shopify_order_id = card.shopify_order_id;
    body.product_refs = card_refs(card);
    body.shipment_status = card.shipment_status;
    body.shipment_status_date = card.shipment_status_date;
    return body;
}

std::string card_issue_title_of(const Card& card) {
    const auto refs = card_refs(card);
    const std::optional<std::string> serial = refs.empty() ? std::nullopt : refs.front().serial_id;
    return card_issue_title(card.recipient_name.value_or("Unknown"), card.product_names, serial,
                            card.shopify_order_id);
}

std::expected<int, std::string> sync_card_issues(const GhIssuesClient& issues, SqliteStore& store,
                                                 const StopFlag& stop) {
    auto cards = store.load_cards();
    if (!cards) return std::unexpected(cards.error().display_text());

    // The cards without an issue, each with its creation mark: one whose earlier
    // create may have made an issue without its number being stored (a run cut
    // off by a kill or a stop). One listing from the earliest mark covers them all.
    struct Missing {
        const Card* card;
        std::expected<std::optional<std::string>, StoreError> mark;
    };
    std::vector<Missing> missing;
    std::optional<std::string> earliest_mark;
    for (const auto& card : *cards) {
        if (card.github_issue_number || card.is_unassigned) continue;
        auto mark = store.card_issue_creation_started_at(card.card_id);
        if (mark && *mark && (!earliest_mark || **mark < *earliest_mark)) earliest_mark = **mark;
        missing.push_back({&card, std::move(mark)});
    }
    std::optional<std::vector<GhIssueRow>> open_card_issues;
    int created = 0;
    for (const auto& [card_ptr, mark] : missing) {
        const Card& card = *card_ptr;
        if (stop_requested(stop)) break;
        if (!mark) {
            log_line("[sync] Failed to read the issue creation mark of " + card.card_id + ": " +
                     mark.error().debug_text());
            continue;
        }
        std::optional<std::int64_t> found;
        if (mark->has_value()) {
            if (!open_card_issues) {
                // Not `gh issue list`: GitHub's search can miss an issue made seconds ago.
                auto listed = issues.list_open_issues_since("pv-card", listing_since(earliest_mark.value_or("")));
                if (!listed) {
                    // Creating now could make a second issue; the next pass looks again.
                    log_line("[sync] Failed to list pv-card issues: " + listed.error().debug_text());
                    continue;
                }
                open_card_issues = std::move(*listed);
            }
            const auto naming = card_issues_naming(*open_card_issues, card.card_id);
            if (!naming.empty()) found = naming.front();
            for (auto other = naming.begin() + (naming.empty() ? 0 : 1); other != naming.end(); ++other) {
                log_line("[sync] pv-card issue #" + std::to_string(*other) + " also names " + card.card_id +
                         "; the card keeps #" + std::to_string(naming.front()) + ", close the other on GitHub");
            }
        }
        const bool made_now = !found;
        if (!found) {
            if (auto marked = store.mark_card_issue_creating(card.card_id, format_utc_timestamp(unix_now()));
                !marked) {
                log_line("[sync] Failed to mark the issue creation of " + card.card_id + ": " +
                         marked.error().debug_text());
                continue;
            }
            // Only the number is needed, and it is stored before anything else can
            // fail: an issue that exists but is not recorded would be made again next pass.
            auto issue = issues.create_issue_without_database_id(card_issue_title_of(card),
                                                                 card_issue_body(card_issue_record(card)), "pv-card");
            if (!issue) {
                log_line("[sync] Failed to create pv-card issue for " + card.card_id + ": " +
                         issue.error().debug_text());
                continue;
            }
            found = issue->number;
        } else {
            log_line("[sync] Found pv-card issue #" + std::to_string(*found) + " for " + card.card_id);
        }
        const auto number = *found;
        if (auto stored = store.set_card_issue_number(card.card_id, number); !stored) {
            log_line("[sync] Failed to set issue number for " + card.card_id + ": " + stored.error().debug_text());
            continue;
        }

        // From now on no pass looks at this card's notes again: what is not posted
        // here is queued for the flusher by the note poster.
        const auto posted = post_card_notes(
            store, issues, {.card_id = card.card_id, .issue_number = number, .through_rowid = std::nullopt, .synced_date = today_utc_date()},
            stop);
        if (posted.failure) {
            log_line("[sync] Failed to post the notes of " + card.card_id + ", queued them: " +
                     posted.failure->text);
        }
        if (!made_now) continue;
        log_line("[sync] Created pv-card issue #" + std::to_string(number) + " for " + card.card_id);
        ++created;
    }
    return created;
}

}  // namespace parvelo
