#pragma once
// Card issues and note comments: the sync pass creates the "pv-card" issue of
// every assigned card that has none and posts that card's unposted notes; a
// note saved through the data client is posted at once by `note_sync`, or
// queued as a "SaveNote" pending edit for the flusher.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
 * Creates the missing "pv-card" issues and posts their unposted notes.
 * Returns the number of issues created and stored, or the store's text when
 * the cards cannot be read.
 */
[[nodiscard]] std::expected<int, std::string> sync_card_issues(const GhIssuesClient& issues, SqliteStore& store,
                                                               const StopFlag& stop = {});

/** A note just saved, to be posted on its card's issue. */
struct NoteSyncJob {
    std::string card_id;
    std::string content;
    /// The note's own row, so that exactly this note is marked synced. Absent
    /// only when the caller could not learn it; then the card's latest unsynced
    /// note with the same text is taken.
    std::optional<std::int64_t> note_rowid;
    std::shared_ptr<SqliteStore> store;
    std::shared_ptr<const GhIssuesClient> issues;
};

/**
 * Posts one note, or queues it as a "SaveNote" edit when the card has no issue
 * yet, the post fails or the cards cannot be read. Runs on its own thread; the
 * outcome goes to standard error.
 */
void note_sync(const NoteSyncJob& job);

/**
 * Queues one note as a "SaveNote" edit (for a note saved while `gh` is missing,
 * or one whose post failed). The payload carries the note's row id when known.
 */
[[nodiscard]] std::expected<void, std::string> queue_save_note(SqliteStore& store, std::string_view card_id,
                                                               std::string_view content,
                                                               std::optional<std::int64_t> note_rowid,
                                                               std::optional<std::int64_t> issue_number);

/**
 * Serialises the posting of one note between the note sync, the flusher and
 * the card issue sync of a store: whoever holds it checks that the note is
 * still unposted, posts it and marks it, so a note is never posted twice.
 * Blocks until the note is free.
 */
class NotePostingLock {
public:
    NotePostingLock(const SqliteStore& store, std::int64_t note_rowid);
    ~NotePostingLock();
    NotePostingLock(const NotePostingLock&) = delete;
    NotePostingLock& operator=(const NotePostingLock&) = delete;

private:
    const void* store_;
    std::int64_t rowid_;
};

/** How `post_note_once` ended without a failure. */
enum class NotePosted {
    Posted,         ///< its comment was sent now and the note marked synced
    FoundOnIssue,   ///< an earlier try had sent it; the note is now marked synced
    AlreadySynced,  ///< somebody else posted it; nothing was sent
    NoSuchNote,     ///< the note is no longer stored; nothing was sent
};

/** Why `post_note_once` failed, and at which step. */
struct NotePostFailure {
    enum class Step {
        Store,     ///< the note's state could not be read or recorded; nothing was sent
        Comments,  ///< the issue's comments could not be read; nothing was sent
        Comment,   ///< sending the comment failed (it may still have arrived)
        Mark,      ///< the comment is on the issue but the note is not marked synced
    } step = Step::Store;
    std::string text;  ///< the debug text of the store's or gh's error
};

/**
 * Posts one stored note as a comment on `issue_number`, exactly once: under its
 * `NotePostingLock`, a synced note is left alone; the store records that the
 * note is being posted before its comment is sent; and a note found in that
 * state (a failed mark, a failed comment, a crash in between) is first looked
 * for among the issue's comments and only posted when it is not there. Every
 * failure leaves the note unsynced, so a later try can finish it.
 */
[[nodiscard]] std::expected<NotePosted, NotePostFailure> post_note_once(SqliteStore& store,
                                                                         const GhIssuesClient& issues,
                                                                         std::int64_t issue_number,
                                                                         std::int64_t note_rowid,
                                                                         std::string_view content,
                                                                         std::string_view synced_date);

/**
 * Queues a "SaveNote" edit for every note whose posting was recorded but never
 * finished (a crash or a lost mark of the note sync or the card issue sync) and
 * that no queued edit names yet, so the flusher finishes it with
 * `post_note_once`. Returns how many it queued.
 */
[[nodiscard]] std::expected<int, std::string> queue_unfinished_note_posts(SqliteStore& store);

}  // namespace parvelo
