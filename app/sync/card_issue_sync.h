#pragma once
// Card issues: the sync pass creates the "pv-card" issue of every assigned
// card that has none, at most one per card, and posts that card's unposted
// notes through the note poster (note_poster.h), which owns a note's way to
// its issue.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/sync/note_poster.h"
#include "app/sync/stop_flag.h"
#include "integrations/github/issue_bodies.h"
#include "service/db/records.h"

namespace parvelo {

class SqliteStore;
class GhIssuesClient;

/** The `CardIssueBody` of a card: its ids, product references (none when unreadable), status and date. */
[[nodiscard]] CardIssueBody card_issue_record(const Card& card);

/** The issue title of a card ("Unknown" without a recipient name). */
[[nodiscard]] std::string card_issue_title_of(const Card& card);

/** Today's date in UTC, "YYYY-MM-DD": the date of a new note and the synced time of a posted one. */
[[nodiscard]] std::string today_utc_date();

/** The UTC date of a Unix time, "YYYY-MM-DD"; times before 1970 give 1970-01-01. */
[[nodiscard]] std::string utc_date_from_unix(std::int64_t unix_seconds);

/**
 * Creates the missing "pv-card" issues and posts their unposted notes. A card
 * whose earlier create was started and never stored (a kill, a stop) is first
 * looked for among the open "pv-card" issues through the listing that does
 * not lag behind (`list_open_issues_since`), and is made again only when none
 * names it; when several name it, the lowest number is the card's and the
 * others are logged. Returns the number of issues created and stored, or the
 * store's text when the cards cannot be read.
 */
[[nodiscard]] std::expected<int, std::string> sync_card_issues(const GhIssuesClient& issues, SqliteStore& store,
                                                               const StopFlag& stop = {});

}  // namespace parvelo
