#pragma once
// The one way a saved note reaches its card's issue. The save's job
// (`note_sync`), the sync pass (for a card whose issue it just made or found)
// and the flusher (a queued "SaveNote") all post through `post_card_notes`,
// which posts a card's unposted notes oldest first, each exactly once, and
// hands whatever it could not post to the flusher. A note in any state (saved,
// post started, posted but not marked, queued) is picked up again by
// `queue_unfinished_note_posts`, which the flusher runs at every turn.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/sync/stop_flag.h"

namespace parvelo {

class SqliteStore;
class GhIssuesClient;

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
 * The save's route: posts the note (after any older unposted note of its
 * card), or queues it as a "SaveNote" edit when the card has no issue yet, an
 * older edit to the card's issue is still waiting in the queue (so the issue
 * gets its edits in the order they were made), or the post fails. Runs on its
 * own thread; the outcome goes to the log.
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
 * Serialises the posting of one note between the routes of a store: whoever
 * holds it checks that the note is still unposted, posts it and marks it, so a
 * note is never posted twice. Blocks until the note is free.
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

/** Which notes `post_card_notes` posts, and where. */
struct CardNotesRequest {
    std::string card_id;
    std::int64_t issue_number = 0;
    /// The last note to post, in the card's note order; every unposted note of
    /// the card when absent (or when this note is no longer unposted).
    std::optional<std::int64_t> through_rowid;
    std::string synced_date;
};

/** What `post_card_notes` did. */
struct CardNotesPosted {
    int sent = 0;   ///< notes whose comment was sent now, or found sent and marked now
    /// The note `through_rowid` names, as `post_note_once` left it (none when
    /// it was not reached or not requested).
    std::optional<NotePosted> through;
    /// The first failure; that note and the later ones up to `through_rowid`
    /// are queued for the flusher (those not named by a queued edit yet).
    std::optional<NotePostFailure> failure;
};

/**
 * Posts the card's unposted notes in the order they were saved (note date,
 * then row), each with `post_note_once`, up to `through_rowid`: a note never
 * reaches the issue before an older one. Stops at the first failure or a stop
 * and queues the notes it did not post.
 */
[[nodiscard]] CardNotesPosted post_card_notes(SqliteStore& store, const GhIssuesClient& issues,
                                              const CardNotesRequest& request, const StopFlag& stop = {});

/**
 * Queues a "SaveNote" edit for every note that must still be posted and that
 * neither a queued edit names nor a route of this program is posting right
 * now: every unsynced note of a card with an issue (a save whose job never
 * ran, a pass cut off after storing the issue) and every note whose posting
 * was recorded and never finished (a crash or a lost mark). Returns how many
 * it queued.
 */
[[nodiscard]] std::expected<int, std::string> queue_unfinished_note_posts(SqliteStore& store);

}  // namespace parvelo
