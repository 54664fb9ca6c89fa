#include "app/sync/card_issue_sync.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "common/log/log_line.h"
#include "integrations/github/issues_client.h"
#include "integrations/github/product_ref.h"
#include "service/db/pending_edit_kind.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

std::int64_t unix_now() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::vector<CardProductRef> card_refs(const Card& card) {
    auto refs = parse_card_product_refs(card.product_refs_json);
    return refs ? std::move(*refs) : std::vector<CardProductRef>{};
}

// The open "pv-card" issue whose body names `card_id`, the lowest number when several do.
std::optional<std::int64_t> card_issue_naming(const std::vector<GhIssueRow>& rows, std::string_view card_id) {
    std::optional<std::int64_t> found;
    for (const auto& row : rows) {
        const auto body = parse_issue_body(row.body);
        if (!body || !body->is_object()) continue;
        const auto named = body->find("card_id");
        if (named == body->end() || !named->is_string() || named->get<std::string>() != card_id) continue;
        if (!found || row.number < *found) found = row.number;
    }
    return found;
}

std::mutex posting_mutex;
std::condition_variable posting_released;
std::set<std::pair<const void*, std::int64_t>> notes_being_posted;

bool being_posted_here(const SqliteStore& store, std::int64_t note_rowid) {
    std::lock_guard lock(posting_mutex);
    return notes_being_posted.contains({&store, note_rowid});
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

std::expected<void, std::string> queue_save_note(SqliteStore& store, std::string_view card_id, std::string_view content,
                                                 std::optional<std::int64_t> note_rowid,
                                                 std::optional<std::int64_t> issue_number) {
    const auto payload = write_save_note_edit(
        {.card_id = std::string(card_id), .content = std::string(content), .issue_number = issue_number, .note_rowid = note_rowid});
    auto queued = store.enqueue_pending_edit("card", card_id, pending_edit_kind_name(PendingEditKind::SaveNote), payload);
    if (!queued) return std::unexpected(queued.error().debug_text());
    return {};
}

std::expected<int, std::string> queue_unfinished_note_posts(SqliteStore& store) {
    auto notes = store.list_notes_being_posted();
    if (!notes) return std::unexpected(notes.error().debug_text());
    if (notes->empty()) return 0;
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
    int queued = 0;
    for (const auto& note : *notes) {
        if (named.contains(note.rowid)) continue;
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

std::expected<int, std::string> sync_card_issues(const GhIssuesClient& issues, SqliteStore& store,
                                                 const StopFlag& stop) {
    auto cards = store.load_cards();
    if (!cards) return std::unexpected(cards.error().display_text());

    // Read once per pass, and only when a card's earlier creation may have
    // made its issue without its number being stored (a run cut off by a stop).
    std::optional<std::vector<GhIssueRow>> open_card_issues;
    int created = 0;
    for (const auto& card : *cards) {
        if (card.github_issue_number || card.is_unassigned) continue;
        if (stop_requested(stop)) break;

        auto started = store.card_issue_creation_started(card.card_id);
        if (!started) {
            log_line("[sync] Failed to read the issue creation mark of " + card.card_id + ": " +
                     started.error().debug_text());
            continue;
        }
        std::optional<std::int64_t> found;
        if (*started) {
            if (!open_card_issues) {
                auto listed = issues.list_open_issues("pv-card");
                if (!listed) {
                    // Creating now could make a second issue; the next pass looks again.
                    log_line("[sync] Failed to list pv-card issues: " + listed.error().debug_text());
                    continue;
                }
                open_card_issues = std::move(*listed);
            }
            found = card_issue_naming(*open_card_issues, card.card_id);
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

        if (auto notes = store.list_unsynced_notes(card.card_id); !notes) {
            log_line("[sync] Failed to read unsynced notes for " + card.card_id + ": " + notes.error().debug_text());
        } else {
            for (auto note = notes->begin(); note != notes->end(); ++note) {
                // A stop leaves the notes not posted yet to the flusher, as a failed post does.
                auto posted = stop_requested(stop)
                                  ? std::expected<NotePosted, NotePostFailure>(
                                        std::unexpect, NotePostFailure{NotePostFailure::Step::Store,
                                                                       std::string(sync_stopped_text)})
                                  : post_note_once(store, issues, number, note->rowid, note->content, today_utc_date());
                if (posted) continue;
                if (posted.error().step == NotePostFailure::Step::Mark) {
                    log_line("[sync] Failed to mark note synced (rowid " + std::to_string(note->rowid) +
                             "): " + posted.error().text);
                    // Its comment is on the issue, but no later pass looks at this card's
                    // notes: the flusher finds the comment and marks the note.
                    if (auto queued = queue_save_note(store, card.card_id, note->content, note->rowid, number);
                        !queued) {
                        log_line("[sync] Failed to queue SaveNote for " + card.card_id + " (rowid " +
                                 std::to_string(note->rowid) + "): " + queued.error());
                    }
                    continue;
                }
                log_line("[sync] Failed to post note comment for " + card.card_id + " (rowid " +
                         std::to_string(note->rowid) + "): " + posted.error().text);
                // From now on the card has its issue and no later pass looks at
                // its notes again: hand this one and the rest to the flusher.
                for (auto rest = note; rest != notes->end(); ++rest) {
                    if (auto queued = queue_save_note(store, card.card_id, rest->content, rest->rowid, number);
                        !queued) {
                        log_line("[sync] Failed to queue SaveNote for " + card.card_id + " (rowid " +
                                 std::to_string(rest->rowid) + "): " + queued.error());
                    }
                }
                break;
            }
        }
        if (!made_now) continue;
        log_line("[sync] Created pv-card issue #" + std::to_string(number) + " for " + card.card_id);
        ++created;
    }
    return created;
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
    auto cards = store.load_cards();
    if (!cards) {
        // Without the cards the issue is unknown; the flusher looks it up later.
        log_line("[note-sync] Failed to read cards: " + cards.error().debug_text());
        queue_or_log(job, job.note_rowid, std::nullopt);
        log_line("[note-sync] Queued SaveNote for " + job.card_id);
        return;
    }
    const auto card = std::find_if(cards->begin(), cards->end(),
                                   [&](const Card& candidate) { return candidate.card_id == job.card_id; });
    if (card == cards->end() || !card->github_issue_number) {
        queue_or_log(job, job.note_rowid, std::nullopt);
        log_line("[note-sync] No issue number for " + job.card_id + ", queued SaveNote");
        return;
    }
    const auto number = *card->github_issue_number;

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

    auto posted = post_note_once(store, *job.issues, number, *row, job.content, today_utc_date());
    if (!posted) {
        if (posted.error().step == NotePostFailure::Step::Mark) {
            log_line("[note-sync] Failed to mark note synced (rowid " + std::to_string(*row) +
                     "), queueing: " + posted.error().text);
        } else {
            log_line("[note-sync] GH comment failed, queueing: " + posted.error().text);
        }
        queue_or_log(job, row, number);
        return;
    }
    switch (*posted) {
        case NotePosted::Posted:
        case NotePosted::FoundOnIssue:
            log_line("[note-sync] Posted comment on issue #" + std::to_string(number) + " for " + job.card_id);
            return;
        case NotePosted::AlreadySynced:
        case NotePosted::NoSuchNote:
            log_line("[note-sync] Note " + std::to_string(*row) + " of " + job.card_id + " is already posted");
            return;
    }
}

}  // namespace parvelo
