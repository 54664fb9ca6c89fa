/*
 * Runs the note routes against each other on real threads, over one shared store and a scripted
 * `gh`, to show that racing saves and the flusher neither lose a note nor post it twice. Each test
 * stores notes on one card that already has an issue, starts a `note_sync` thread per note and
 * joins them. The flusher then finishes or drops what is still queued. Results are read from the
 * store's unsynced notes and queued edits, and from the `gh` calls recorded.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "app/sync/card_issue_sync.h"
#include "app/sync/pending_edit_flusher.h"
#include "app/testing/eventually.h"
#include "app/sync/testing/sync_fixture.h"
#include "integrations/github/issue_bodies.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

class NoteSyncThreads : public testing_support::SyncFixture {
protected:
    // The base set-up's fatal failure only returns from that function, hence the check before
    // `store_` is used. The card gets issue 42 because a note of a card without an issue would be
    // queued, not posted.
    void SetUp() override {
        SyncFixture::SetUp();
        if (HasFatalFailure()) return;
        Card card;
        card.card_id = "alice";
        card.recipient_name = "alice";
        ASSERT_TRUE(store_->save_card(card).has_value());
        ASSERT_TRUE(store_->set_card_issue_number("alice", 42).has_value());
    }

    // All notes share one date, so their posting order falls to the row. Their texts differ, which
    // lets `comments_of` tell them apart.
    std::vector<UnsyncedNote> add_notes(int count) {
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "note " + std::to_string(i)}).has_value());
        }
        auto notes = store_->list_unsynced_notes("alice");
        EXPECT_TRUE(notes.has_value());
        return notes.value_or(std::vector<UnsyncedNote>{});
    }

    // Counts tries, not arrivals: a comment call that was answered with a failure is included.
    std::size_t comments_of(const std::string& text) {
        std::size_t count = 0;
        for (const auto& call : gh_.calls()) {
            if (call.args.size() > 1 && call.args[1] == "comment" && call.body == note_comment_body(text)) {
                ++count;
            }
        }
        return count;
    }
};

TEST_F(NoteSyncThreads, ConcurrentNotesAreEachPostedOnceAndMarked) {
    const auto notes = add_notes(6);
    ASSERT_EQ(notes.size(), 6u);
    gh_.answer("issue-comment", 0);
    // The first two posts fail; those notes go to the queue and the flusher posts them.
    gh_.answer("issue-comment", 1, "", "HTTP 502", 0);
    gh_.answer("issue-comment", 1, "", "HTTP 502", 1);
    // A failed comment may still have arrived: its retry reads the issue's comments first.
    gh_.answer("issue-view", 0, R"({"comments":[]})");

    const auto client = gh_.client();
    std::vector<std::thread> threads;
    for (const auto& note : notes) {
        // Each thread owns a copy of its note; what it captures by reference outlives it because
        // of the joins below.
        threads.emplace_back([&, note] { note_sync(NoteSyncJob{"alice", note.content, note.rowid, store_, client}); });
    }
    for (auto& thread : threads) thread.join();

    // Whatever the threads could not post is named by a queued edit: nothing is left that no turn picks up.
    auto waiting = store_->list_pending_edits();
    ASSERT_TRUE(waiting.has_value());
    auto left = store_->list_unsynced_notes("alice");
    ASSERT_TRUE(left.has_value());
    for (const auto& note : *left) {
        const auto named = std::count_if(waiting->begin(), waiting->end(), [&](const PendingEdit& edit) {
            return nlohmann::json::parse(edit.payload).value("note_rowid", std::int64_t{0}) == note.rowid;
        });
        // At least one, not exactly one: this check is about lost notes, not duplicate edits.
        EXPECT_GE(named, 1) << "note " << note.content << " is unposted and queued nowhere";
    }

    PendingEditFlusher flusher(store_, client);
    ASSERT_TRUE(flusher.flush_once(1'800'000'000).has_value());
    const auto calls_after_first = gh_.calls().size();
    // With the same `now`, an edit that failed in the first turn would still be in back-off (120
    // seconds after one failure) and make no call, so the empty-queue check below is needed too.
    ASSERT_TRUE(flusher.flush_once(1'800'000'000).has_value());
    EXPECT_EQ(gh_.calls().size(), calls_after_first) << "a second turn found work left";

    left = store_->list_unsynced_notes("alice");
    ASSERT_TRUE(left.has_value());
    EXPECT_TRUE(left->empty());
    waiting = store_->list_pending_edits();
    ASSERT_TRUE(waiting.has_value());
    EXPECT_TRUE(waiting->empty());
    std::size_t posts = 0;
    for (const auto& note : notes) {
        const auto tries = comments_of(note.content);
        EXPECT_GE(tries, 1u) << note.content;
        posts += tries;
    }
    // Which notes met the two failures depends on thread timing, so only the sum is fixed: 6 notes
    // + 2 failed tries = 8 calls.
    EXPECT_EQ(posts, notes.size() + 2) << "only the two failed posts were tried again";
}

TEST_F(NoteSyncThreads, FlusherThreadAndNoteSyncNeverPostANoteTwice) {
    const auto notes = add_notes(4);
    gh_.answer("issue-comment", 0);
    // Every note is queued as if `gh` had been missing when it was saved...
    for (const auto& note : notes) {
        // No issue number is given, so the flusher has to take it from the card.
        ASSERT_TRUE(queue_save_note(*store_, "alice", note.content, note.rowid, std::nullopt).has_value());
    }
    // ...while the flusher thread and late note-sync threads race for them.
    const auto client = gh_.client();
    PendingEditFlusher flusher(store_, client, std::chrono::milliseconds(5));
    ASSERT_TRUE(flusher.start().has_value());
    std::vector<std::thread> threads;
    for (const auto& note : notes) {
        threads.emplace_back([&, note] { note_sync(NoteSyncJob{"alice", note.content, note.rowid, store_, client}); });
    }
    for (auto& thread : threads) thread.join();
    // A note posted by a `note_sync` thread can leave its queued edit behind; the queue empties
    // only once a flusher turn drops it.
    EXPECT_TRUE(testing_support::eventually([&] {
        auto waiting = store_->list_pending_edits();
        return waiting && waiting->empty();
    })) << "the flusher never emptied the queue";
    // Joins the flusher's thread, so no call is added while the results are read.
    flusher.stop();

    auto left = store_->list_unsynced_notes("alice");
    ASSERT_TRUE(left.has_value());
    EXPECT_TRUE(left->empty());
    // No comment fails in this test, so one try per note means one post.
    for (const auto& note : notes) EXPECT_EQ(comments_of(note.content), 1u) << note.content;
}

}  // namespace
}  // namespace parvelo
