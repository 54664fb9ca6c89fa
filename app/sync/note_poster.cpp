#include "app/sync/note_poster.h"
#include "app/sync/unix_clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

#include "common/log/log_line.h"
#include "integrations/github/issue_bodies.h"
#include "integrations/github/issues_client.h"
#include "service/db/pending_edit_kind.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

std::string today() {
    auto timestamp = format_utc_timestamp(unix_now());
    timestamp.resize(timestamp.find('T'));
    return timestamp;
}

std::mutex posting_mutex;
std::condition_variable posting_released;
std::set<std::pair<const void*, std::int64_t>> notes_being_posted;

bool being_posted_here(const SqliteStore& store, std::int64_t note_rowid) {
    std::lock_guard lock(posting_mutex);
    return notes_being_posted.contains({&store, note_rowid});
}

/** The notes named by queued "SaveNote" edits; an edit whose payload does not read names none. */
std::expected<std::set<std::int64_t>, std::string> notes_named_in_queue(SqliteStore& store) {
    auto edits = store.list_pending_edits();
    if (!edits) return std::unexpected(edits.error().debug_text());
    std::set<std::int64_t> named;
    for (const auto& edit : *edits) {
        if (pending_edit_kind_from_name(edit.edit_type) != PendingEditKind::SaveNote) continue;
        try {
            // Only the note's row matters here, so any issue number lets the payload read.
            const auto read = read_save_note_edit(nlohmann::json::parse(edit.payload),
                                                  [](const std::string&) { return std::optional<std::int64_t>{1}; });
            if (read && read->note_rowid) named.insert(*read->note_rowid);
        } catch (const nlohmann::json::exception&) {
            // An unreadable payload names no note.
        }
    }
    return named;
}

/** Whether an edit to the card's issue is still waiting in the queue. */
std::expected<bool, std::string> card_has_waiting_edit(SqliteStore& store, std::string_view card_id) {
    auto edits = store.list_pending_edits();
    if (!edits) return std::unexpected(edits.error().debug_text());
    return std::any_of(edits->begin(), edits->end(), [&](const PendingEdit& edit) {
        return edit.entity_type == "card" && edit.entity_id == card_id;
    });
}

/** Queues each note that no queued edit names yet, in the order given. */
void queue_unnamed(SqliteStore& store, std::string_view card_id, const std::vector<UnsyncedNote>& notes,
                   std::optional<std::int64_t> issue_number, std::string_view route) {
    auto named = notes_named_in_queue(store);
    if (!named) {
        log_line(std::string(route) + " Failed to read the queue: " + named.error());
        named = std::set<std::int64_t>{};
    }
    for (const auto& note : notes) {
        if (named->contains(note.rowid)) continue;
        if (auto queued = queue_save_note(store, card_id, note.content, note.rowid, issue_number); !queued) {
            log_line(std::string(route) + " Failed to queue SaveNote for " + std::string(card_id) + " (rowid " +
                     std::to_string(note.rowid) + "): " + queued.error());
        }
    }
}

}  // namespace

NotePostingLock::NotePostingLock(const SqliteStore& store, std::int64_t note_rowid)
    : store_(&store), rowid_(note_rowid) {
    std::unique_lock lock(posting_mutex);
    posting_released.wait(lock, [this] { return !notes_being_posted.contains({store_, rowid_}); });
    notes_being_posted.insert({store_, rowid_});
}

NotePostingLock::~NotePostingLock() {
    {
        std::lock_guard lock(posting_mutex);
        notes_being_posted.erase({store_, rowid_});
    }
    posting_released.notify_all();
}

std::expected<NotePosted, NotePostFailure> post_note_once(SqliteStore& store, const GhIssuesClient& issues,
                                                         std::int64_t issue_number, std::int64_t note_rowid,
                                                         std::string_view content, std::string_view synced_date) {
    using Step = NotePostFailure::Step;
    const auto fail = [](Step step, std::string text) {
        return std::unexpected(NotePostFailure{step, std::move(text)});
    };
    const NotePostingLock posting(store, note_rowid);
    auto state = store.read_note_post_state(note_rowid);
    if (!state) return fail(Step::Store, state.error().debug_text());
    if (!*state) return NotePosted::NoSuchNote;
    if ((*state)->synced) return NotePosted::AlreadySynced;

    const std::string body = note_comment_body(content);
    if ((*state)->posting_started) {
        // An earlier try may have sent the comment and then lost its mark. The
        // comments of synced notes with the same text are theirs; one more is ours.
        auto bodies = issues.list_issue_comment_bodies(issue_number);
        if (!bodies) return fail(Step::Comments, bodies.error().debug_text());
        const auto same = std::count(bodies->begin(), bodies->end(), body);
        if (same > (*state)->synced_twins) {
            if (auto marked = store.mark_note_synced(note_rowid, synced_date); !marked) {
                return fail(Step::Mark, marked.error().debug_text());
            }
            return NotePosted::FoundOnIssue;
        }
    } else if (auto recorded = store.mark_note_posting(note_rowid, format_utc_timestamp(unix_now())); !recorded) {
        return fail(Step::Store, recorded.error().debug_text());
    }

    if (auto sent = issues.add_issue_comment(issue_number, body); !sent) {
        return fail(Step::Comment, sent.error().debug_text());
    }
    if (auto marked = store.mark_note_synced(note_rowid, synced_date); !marked) {
        return fail(Step::Mark, marked.error().debug_text());
    }
    return NotePosted::Posted;
}

std::expected<void, std::string> queue_save_note(SqliteStore& store, std::string_view card_id, std::string_view content,
                                                 std::optional<std::int64_t> note_rowid,
                                                 std::optional<std::int64_t> issue_number) {
    const auto payload = write_save_note_edit({.card_id = std::string(card_id),
                                               .content = std::string(content),
                                               .issue_number = issue_number,
                                               .note_rowid = note_rowid});
    auto queued = store.enqueue_pending_edit("card", card_id, pending_edit_kind_name(PendingEditKind::SaveNote), payload);
    if (!queued) return std::unexpected(queued.error().debug_text());
    return {};
}

CardNotesPosted post_card_notes(SqliteStore& store, const GhIssuesClient& issues, const CardNotesRequest& request,
                                const StopFlag& stop) {
    CardNotesPosted result;
    auto listed = store.list_unsynced_notes(request.card_id);
    if (!listed) {
        result.failure = NotePostFailure{NotePostFailure::Step::Store, listed.error().debug_text()};
        return result;
    }
    std::vector<UnsyncedNote> notes = std::move(*listed);
    if (request.through_rowid) {
        const auto through = std::find_if(notes.begin(), notes.end(),
                                          [&](const UnsyncedNote& note) { return note.rowid == *request.through_rowid; });
        if (through == notes.end()) {
            // Posted meanwhile (or gone): ask its own post why, so the caller learns which.
            auto state = store.read_note_post_state(*request.through_rowid);
            result.through = state && *state ? NotePosted::AlreadySynced : NotePosted::NoSuchNote;
            return result;
        }
        notes.erase(std::next(through), notes.end());
    }
    for (auto note = notes.begin(); note != notes.end(); ++note) {
        auto posted = stop_requested(stop)
                          ? std::expected<NotePosted, NotePostFailure>(
                                std::unexpect,
                                NotePostFailure{NotePostFailure::Step::Store, std::string(sync_stopped_text)})
                          : post_note_once(store, issues, request.issue_number, note->rowid, note->content,
                                           request.synced_date);
        if (!posted) {
            result.failure = std::move(posted.error());
            // A note later than one that failed must wait for it, and nothing would
            // come back for either: both go to the flusher, in their order.
            queue_unnamed(store, request.card_id, std::vector<UnsyncedNote>(note, notes.end()),
                          request.issue_number, "[notes]");
            return result;
        }
        if (*posted == NotePosted::Posted || *posted == NotePosted::FoundOnIssue) ++result.sent;
        if (request.through_rowid && note->rowid == *request.through_rowid) result.through = *posted;
    }
    return result;
}

std::expected<int, std::string> queue_unfinished_note_posts(SqliteStore& store) {
    auto notes = store.list_notes_to_post();
    if (!notes) return std::unexpected(notes.error().debug_text());
    if (notes->empty()) return 0;
    auto named = notes_named_in_queue(store);
    if (!named) return std::unexpected(named.error());
    int queued = 0;
    for (const auto& note : *notes) {
        if (named->contains(note.rowid)) continue;
        // A post under way on another thread of this program is not unfinished:
        // that thread marks the note, or queues it when the post fails. One
        // that ended since the listing was marked before it let the note go.
        if (being_posted_here(store, note.rowid)) continue;
        if (auto state = store.read_note_post_state(note.rowid); state && *state && (*state)->synced) continue;
        if (auto done = queue_save_note(store, note.card_id, note.content, note.rowid, std::nullopt); !done) {
            return std::unexpected(done.error());
        }
        ++queued;
    }
    return queued;
}

namespace {

/** Without its row id, the note is the card's latest unposted note with the same text. */
std::optional<std::int64_t> latest_unsynced_with_text(SqliteStore& store, const NoteSyncJob& job) {
    auto unsynced = store.list_unsynced_notes(job.card_id);
    if (!unsynced) return std::nullopt;
    for (auto note = unsynced->rbegin(); note != unsynced->rend(); ++note) {
        if (note->content == job.content) return note->rowid;
    }
    return std::nullopt;
}

void queue_or_log(const NoteSyncJob& job, std::optional<std::int64_t> note_rowid,
                  std::optional<std::int64_t> issue_number) {
    if (auto queued = queue_save_note(*job.store, job.card_id, job.content, note_rowid, issue_number); !queued) {
        log_line("[note-sync] Failed to queue SaveNote for " + job.card_id + ": " + queued.error());
    }
}

}  // namespace

void note_sync(const NoteSyncJob& job) {
    auto& store = *job.store;
    auto issue = store.card_issue_number(job.card_id);
    if (!issue) {
        // Without the card the issue is unknown; the flusher looks it up later.
        log_line("[note-sync] Failed to read the issue of " + job.card_id + ": " + issue.error().debug_text());
        queue_or_log(job, job.note_rowid, std::nullopt);
        log_line("[note-sync] Queued SaveNote for " + job.card_id);
        return;
    }
    if (!*issue) {
        // The pass that makes the card's issue posts its notes.
        queue_or_log(job, job.note_rowid, std::nullopt);
        log_line("[note-sync] No issue number for " + job.card_id + ", queued SaveNote");
        return;
    }
    const auto number = **issue;

    const auto row = job.note_rowid ? job.note_rowid : latest_unsynced_with_text(store, job);
    if (!row) {
        // No stored note to mark: post it without a record, as nothing could find it again.
        if (auto posted = job.issues->add_issue_comment(number, note_comment_body(job.content)); !posted) {
            log_line("[note-sync] GH comment failed, queueing: " + posted.error().debug_text());
            queue_or_log(job, job.note_rowid, number);
            return;
        }
        log_line("[note-sync] Posted comment on issue #" + std::to_string(number) + " for " + job.card_id);
        return;
    }

    // An older edit to the issue still waiting (a failed post in its back-off,
    // a body edit) goes first: the note waits behind it in the queue.
    if (auto waiting = card_has_waiting_edit(store, job.card_id); !waiting || *waiting) {
        auto named = notes_named_in_queue(store);
        if (!named || !named->contains(*row)) queue_or_log(job, row, number);
        log_line("[note-sync] Queued SaveNote for " + job.card_id + " behind its waiting edits");
        return;
    }

    const auto posted =
        post_card_notes(store, *job.issues, {.card_id = job.card_id, .issue_number = number, .through_rowid = row,
                                             .synced_date = today()});
    if (posted.failure) {
        if (posted.failure->step == NotePostFailure::Step::Mark) {
            log_line("[note-sync] Failed to mark a note of " + job.card_id + " synced, queued: " +
                     posted.failure->text);
        } else {
            log_line("[note-sync] GH comment failed, queued: " + posted.failure->text);
        }
        return;
    }
    if (posted.through == NotePosted::Posted || posted.through == NotePosted::FoundOnIssue) {
        log_line("[note-sync] Posted comment on issue #" + std::to_string(number) + " for " + job.card_id);
    } else {
        log_line("[note-sync] Note " + std::to_string(*row) + " of " + job.card_id + " is already posted");
    }
}

}  // namespace parvelo
