#include "app/sync/pending_edit_flusher.h"
#include "app/sync/unix_clock.h"

#include "common/text/decimal.h"

#include <pthread.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/sync/card_issue_sync.h"
#include "app/sync/note_poster.h"
#include "common/log/log_line.h"
#include "common/threads/leftover_workers.h"
#include "integrations/github/issue_bodies.h"
#include "integrations/github/issues_client.h"
#include "service/db/pending_edit_kind.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

using json = nlohmann::json;

constexpr std::int64_t backoff_base_seconds = 60;
constexpr int backoff_doubling_limit = 4;
constexpr std::int64_t longest_wait_seconds = 900;
constexpr int last_retry_count_tried = 14;

/** How one edit ended: pushed, dropped without a push (its work is already done),
 *  left for later without a try (its card has no issue yet), or failed. */
struct EditOutcome {
    enum class Kind { Pushed, AlreadyDone, NotReady, Failed } kind = Kind::Failed;
    std::string text;  ///< the failure text, or why the edit was dropped
};

EditOutcome failed(std::string text) { return {EditOutcome::Kind::Failed, std::move(text)}; }
EditOutcome pushed() { return {EditOutcome::Kind::Pushed, {}}; }

}  // namespace

std::int64_t pending_edit_backoff_seconds(int retry_count) {
    const int exponent = std::clamp(retry_count, 0, backoff_doubling_limit);
    return std::min(backoff_base_seconds << exponent, longest_wait_seconds);
}

bool pending_edit_due(int retry_count, const std::optional<std::string>& last_attempted_at, std::int64_t now) {
    if (retry_count == 0) return true;
    if (retry_count > last_retry_count_tried) return false;
    if (!last_attempted_at) return true;
    // An optional sign and digits within 64 bits; anything else counts as no stamp.
    const auto last = parse_decimal_i64(*last_attempted_at);
    if (!last) return true;
    std::int64_t elapsed = 0;
    // A stamp so far off that the difference overflows: far in the past is due,
    // far in the future is not.
    if (__builtin_sub_overflow(now, *last, &elapsed)) return *last < 0;
    return elapsed >= pending_edit_backoff_seconds(retry_count);
}

namespace {

class FlushPass {
public:
    FlushPass(SqliteStore& store, const GhIssuesClient& issues, std::int64_t now)
        : store_(store), issues_(issues), now_(now) {}

    EditOutcome push(const PendingEdit& edit) {
        json payload;
        try {
            payload = json::parse(edit.payload);
        } catch (const json::exception& error) {
            return failed("Invalid payload JSON: " + std::string(error.what()));
        }
        const auto kind = pending_edit_kind_from_name(edit.edit_type);
        if (!kind) return failed("Unknown edit_type: " + edit.edit_type);
        switch (*kind) {
            case PendingEditKind::UpdateCardTitle: return update_title(payload);
            case PendingEditKind::UpdateCardBody: return update_body(payload);
            case PendingEditKind::SaveNote: return save_note(payload, edit.entity_id);
        }
        return failed("Unknown edit_type: " + edit.edit_type);
    }

private:
    EditOutcome update_title(const json& payload) {
        const auto read = read_card_issue_text_edit(PendingEditKind::UpdateCardTitle, payload);
        if (!read) return failed(read.error());
        if (auto held = already_held(*read, &IssueText::title)) return *held;
        if (auto done = issues_.edit_issue_title(read->issue_number, read->text); !done) {
            return failed("GH title edit failed: " + done.error().debug_text());
        }
        return pushed();
    }

    EditOutcome update_body(const json& payload) {
        const auto read = read_card_issue_text_edit(PendingEditKind::UpdateCardBody, payload);
        if (!read) return failed(read.error());
        if (auto held = already_held(*read, &IssueText::body)) return *held;
        if (auto done = issues_.edit_issue_body(read->issue_number, read->text); !done) {
            return failed("GH body edit failed: " + done.error().debug_text());
        }
        return pushed();
    }

    // An edit that may bring back what the issue holds is written only when
    // the issue's text differs: a write that changes nothing is none at all.
    // None: write it.
    std::optional<EditOutcome> already_held(const CardIssueTextEdit& edit, std::string IssueText::* member) {
        if (!edit.only_if_changed) return std::nullopt;
        auto held = issues_.fetch_issue_text(edit.issue_number);
        if (!held) return failed("GH issue read failed: " + held.error().debug_text());
        if ((*held).*member != edit.text) return std::nullopt;
        return EditOutcome{EditOutcome::Kind::AlreadyDone,
                           "issue #" + std::to_string(edit.issue_number) + " already holds this text"};
    }

    EditOutcome save_note(const json& payload, const std::string& entity_id) {
        // The card is stored but its issue is not made yet: the pass that makes it
        // posts the note. No try is counted, so no back-off holds the card's
        // notes once the issue is there.
        if (!payload.is_object() || !payload.contains("issue_number")) {
            const auto named = payload.is_object() ? payload.find("card_id") : payload.end();
            const std::string card_id = named != payload.end() && named->is_string() ? named->get<std::string>() : entity_id;
            if (auto card = store_.load_card(card_id); card && *card && !(*card)->github_issue_number) {
                return {EditOutcome::Kind::NotReady, "the card has no issue yet"};
            }
        }
        const auto read =
            read_save_note_edit(payload, [this](const std::string& card_id) { return issue_number_of(card_id); });
        if (!read) return failed(read.error());
        const std::string card_id = read->card_id.value_or(entity_id);

        const auto& note_rowid = read->note_rowid;
        if (!note_rowid) {
            if (auto done = issues_.add_issue_comment(*read->issue_number, note_comment_body(read->content)); !done) {
                return failed("GH comment failed: " + done.error().debug_text());
            }
            return pushed();
        }

        // The note poster posts the card's older unposted notes first, skips a
        // note another route posted meanwhile, and only marks one whose comment
        // went out before a failed mark or a crash.
        const auto posted = post_card_notes(store_, issues_,
                                            {.card_id = card_id,
                                             .issue_number = *read->issue_number,
                                             .through_rowid = note_rowid,
                                             .synced_date = utc_date_from_unix(now_)});
        if (posted.failure) {
            const auto& failure = *posted.failure;
            switch (failure.step) {
                case NotePostFailure::Step::Store:
                    return failed("SaveNote: cannot read or record the note: " + failure.text);
                case NotePostFailure::Step::Comments:
                    return failed("SaveNote: cannot read the issue's comments: " + failure.text);
                case NotePostFailure::Step::Comment:
                    return failed("GH comment failed: " + failure.text);
                case NotePostFailure::Step::Mark:
                    log_line("[flusher] Failed to mark a note of " + card_id + " synced: " + failure.text);
                    // Kept queued: the next try finds the comment and only marks the note.
                    return failed("SaveNote: a note of " + card_id + " was posted but not marked synced");
            }
        }
        switch (posted.through.value_or(NotePosted::AlreadySynced)) {
            case NotePosted::Posted: return pushed();
            case NotePosted::FoundOnIssue:
                return {EditOutcome::Kind::AlreadyDone,
                        "note " + std::to_string(*note_rowid) + " was already on issue #" +
                            std::to_string(*read->issue_number) + ", now marked synced"};
            case NotePosted::AlreadySynced:
            case NotePosted::NoSuchNote: break;
        }
        return {EditOutcome::Kind::AlreadyDone,
                "note " + std::to_string(*note_rowid) + " is already posted or no longer stored"};
    }

    // The one card's issue number, read when a payload lacks it.
    std::optional<std::int64_t> issue_number_of(const std::string& card_id) {
        auto number = store_.card_issue_number(card_id);
        return number ? *number : std::nullopt;
    }

    SqliteStore& store_;
    const GhIssuesClient& issues_;
    std::int64_t now_;
};

/** For each (card, type) of a body or title edit, the newest edit's id: older ones are stale. */
std::unordered_map<std::string, std::int64_t> newest_replaceable_edits(const std::vector<PendingEdit>& edits) {
    std::unordered_map<std::string, std::int64_t> newest;
    for (const auto& edit : edits) {
        const auto kind = pending_edit_kind_from_name(edit.edit_type);
        if (kind != PendingEditKind::UpdateCardBody && kind != PendingEditKind::UpdateCardTitle) continue;
        auto key = edit.entity_type + '\n' + edit.entity_id + '\n' + edit.edit_type;
        auto& id = newest[std::move(key)];
        id = std::max(id, edit.id);
    }
    return newest;
}

/** Whether `edit` is a "SaveNote" whose note is posted (marked synced) or gone. */
bool save_note_already_done(SqliteStore& store, const PendingEdit& edit) {
    if (pending_edit_kind_from_name(edit.edit_type) != PendingEditKind::SaveNote) return false;
    std::int64_t rowid = 0;
    try {
        const auto payload = json::parse(edit.payload);
        const auto named = payload.find("note_rowid");
        if (named == payload.end() || !named->is_number_integer()) return false;
        rowid = named->get<std::int64_t>();
    } catch (const json::exception&) {
        return false;  // the push reports an unreadable payload
    }
    const auto state = store.read_note_post_state(rowid);
    return state && (!*state || (*state)->synced);
}

}  // namespace

PendingEditFlusher::PendingEditFlusher(std::shared_ptr<SqliteStore> store, std::shared_ptr<const GhIssuesClient> issues,
                                       std::chrono::milliseconds interval, std::function<void()> after_pass)
    : store_(std::move(store)), issues_(std::move(issues)), interval_(interval), after_pass_(std::move(after_pass)) {}

PendingEditFlusher::~PendingEditFlusher() {
    stop();
}

std::expected<FlushReport, std::string> PendingEditFlusher::flush_once(std::int64_t now) {
    // A note whose comment may have gone out before a crash or a failed mark is
    // finished here: it is looked for among its issue's comments before any new post.
    if (auto requeued = queue_unfinished_note_posts(*store_); !requeued) {
        log_line("[flusher] Failed to look for unfinished note posts: " + requeued.error());
    } else if (*requeued > 0) {
        log_line("[flusher] Queued " + std::to_string(*requeued) + " unfinished note posts");
    }
    auto edits = store_->list_pending_edits();
    if (!edits) {
        auto text = edits.error().debug_text();
        log_line("[flusher] Failed to read pending_edits: " + text);
        return std::unexpected(std::move(text));
    }

    FlushReport report;
    FlushPass pass(*store_, *issues_, now);
    const auto newest = newest_replaceable_edits(*edits);
    // Entities (a card: its issue) with an older edit still waiting this pass;
    // their newer edits wait behind it, so GitHub gets them in the order made.
    std::unordered_set<std::string> held;
    for (const auto& edit : *edits) {
        if (stopping_.load()) break;
        const auto entity = edit.entity_type + '\n' + edit.entity_id;
        // A later body or title of the same card supersedes this one, whether it
        // is due or not: pushing the older text after a newer one went through
        // would revert the issue.
        if (const auto it = newest.find(edit.entity_type + '\n' + edit.entity_id + '\n' + edit.edit_type);
            it != newest.end() && it->second != edit.id) {
            if (auto deleted = store_->delete_pending_edit(edit.id); !deleted) {
                log_line("[flusher] Failed to delete superseded edit " + std::to_string(edit.id) + ": " +
                         deleted.error().debug_text());
            } else {
                log_line("[flusher] Dropped " + edit.edit_type + " for " + edit.entity_id + " (id=" +
                         std::to_string(edit.id) + "): a newer edit replaces it");
            }
            ++report.skipped;
            continue;
        }
        // A note posted by another route (the pass that made its card's issue)
        // needs nothing more: its edit goes at once, not after its back-off, so
        // it holds nothing behind it.
        if (save_note_already_done(*store_, edit)) {
            if (auto deleted = store_->delete_pending_edit(edit.id); !deleted) {
                log_line("[flusher] Failed to delete edit " + std::to_string(edit.id) + ": " +
                         deleted.error().debug_text());
            } else {
                log_line("[flusher] Dropped SaveNote for " + edit.entity_id + " (id=" + std::to_string(edit.id) +
                         "): its note is already posted or no longer stored");
            }
            ++report.skipped;
            continue;
        }
        if (held.contains(entity)) {
            ++report.skipped;
            continue;
        }
        if (!pending_edit_due(edit.retry_count, edit.last_attempted_at, now)) {
            // One given up for good holds nothing: it never goes out.
            if (edit.retry_count <= last_retry_count_tried) held.insert(entity);
            ++report.skipped;
            continue;
        }

        const auto outcome = pass.push(edit);
        if (outcome.kind == EditOutcome::Kind::NotReady) {
            held.insert(entity);
            ++report.skipped;
            continue;
        }
        // A push cut off by the stop is not a failure of the edit: it stays
        // queued as it was, its retry count untouched, for the next run.
        if (outcome.kind == EditOutcome::Kind::Failed && stopping_.load()) break;
        if (outcome.kind == EditOutcome::Kind::Failed) {
            log_line("[flusher] Flush failed for edit " + std::to_string(edit.id) + " (retry " +
                     std::to_string(edit.retry_count) + "): " + outcome.text);
            (void)store_->record_pending_edit_attempt(edit.id, std::to_string(now < 0 ? 0 : now));
            held.insert(entity);
            ++report.failed;
            continue;
        }
        if (auto deleted = store_->delete_pending_edit(edit.id); !deleted) {
            log_line("[flusher] Failed to delete flushed edit " + std::to_string(edit.id) + ": " +
                     deleted.error().debug_text());
        } else if (outcome.kind == EditOutcome::Kind::Pushed) {
            log_line("[flusher] Flushed " + edit.edit_type + " for " + edit.entity_id + " (id=" +
                     std::to_string(edit.id) + ")");
        } else {
            log_line("[flusher] Dropped " + edit.edit_type + " for " + edit.entity_id + " (id=" +
                     std::to_string(edit.id) + "): " + outcome.text);
        }
        if (outcome.kind == EditOutcome::Kind::Pushed) {
            ++report.flushed;
        } else {
            ++report.skipped;
        }
    }
    return report;
}

std::expected<void, std::string> PendingEditFlusher::start(std::shared_ptr<PendingEditFlusher> predecessor) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return {};
    stop_requested_ = false;
    stopping_.store(false);
    finished_ = false;
    try {
        thread_ = std::thread([this, predecessor = std::move(predecessor)]() mutable {
            thread_main(std::move(predecessor));
        });
    } catch (const std::system_error&) {
        finished_ = true;
        return std::unexpected(std::string("Failed to spawn flusher thread"));
    }
    return {};
}

void PendingEditFlusher::request_stop() {
    {
        std::lock_guard lock(mutex_);
        stop_requested_ = true;
        stopping_.store(true);
    }
    wake_.notify_all();
}

void PendingEditFlusher::wait_finished() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return finished_; });
}

void PendingEditFlusher::stop() {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        stop_requested_ = true;
        stopping_.store(true);
        finished = std::move(thread_);
    }
    wake_.notify_all();
    if (finished.joinable()) {
        if (finished.get_id() == std::this_thread::get_id()) {
            hand_to_leftover_workers(std::move(finished));
        } else {
            finished.join();
        }
    }
}

bool PendingEditFlusher::running() const {
    std::lock_guard lock(mutex_);
    return !finished_;
}

void PendingEditFlusher::thread_main(std::shared_ptr<PendingEditFlusher> predecessor) {
    // Linux keeps 15 characters of a thread's name.
    const std::string os_name(thread_name.substr(0, 15));
    pthread_setname_np(pthread_self(), os_name.c_str());
    if (predecessor) {
        predecessor->wait_finished();
        predecessor.reset();
    }
    run_loop();
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
}

void PendingEditFlusher::run_loop() {
    const auto interval_seconds = std::chrono::duration_cast<std::chrono::seconds>(interval_).count();
    log_line("[flusher] PendingEditFlusher started (interval=" + std::to_string(interval_seconds) + "s)");
    std::unique_lock lock(mutex_);
    while (true) {
        if (wake_.wait_for(lock, interval_, [this] { return stop_requested_; })) return;
        lock.unlock();
        (void)flush_once(unix_now());
        if (after_pass_) after_pass_();
        ++passes_run_;
        lock.lock();
        if (stop_requested_) return;
    }
}

}  // namespace parvelo
