// A note reaches its card's issue once, whichever route posts it, even when
// marking it synced fails or the process dies between the comment and the mark.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "app/sync/card_issue_sync.h"
#include "app/sync/pending_edit_flusher.h"
#include "app/sync/testing/sync_fixture.h"
#include "service/db/sqlite_store.h"
#include "service/db/tests/store_fixture.h"

namespace parvelo {
namespace {

using testing_support::issue_comments_json;
using testing_support::save_note_payload;

// Every recorded comment call must name this repository.
constexpr const char* repo = "Kestrova/ulvane-outgoing";
// note_comment_body("first"), written out.
constexpr const char* first_comment = "`pv-note`\n\n> _first_";
// Flushes take their time as an argument, so the tests move forward by adding seconds to this and
// never wait.
constexpr std::int64_t t0 = 1'800'000'000;

enum class Route { Flusher, NoteSync, CardIssueSync };

// Starts each test with one card, alice, that has one unsynced note and no issue yet. The helpers
// post that note by a chosen route and then read the outcome from two sides: the calls recorded by
// the scripted GitHub client, and the note and queue in the store.
class NoteExactlyOnce : public testing_support::SyncFixture, public ::testing::WithParamInterface<Route> {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the code below could use a store that was never opened.
        if (HasFatalFailure()) return;
        Card card;
        card.card_id = "alice";
        card.recipient_name = "alice";
        ASSERT_TRUE(store_->save_card(card).has_value());
        auto rowid = store_->insert_note("alice", Note{"2026-01-01", "first"});
        ASSERT_TRUE(rowid.has_value());
        rowid_ = *rowid;
    }

    [[nodiscard]] std::filesystem::path db_path() const { return home_.root() / "parvelo.db"; }

    // The trigger aborts any update of synced_at, so marking a note synced fails while its other
    // columns can still be written. That is the state after a comment was sent but its mark was
    // lost. Passing false drops the trigger and fails if none was set.
    void refuse_marks(bool refuse) const {
        const testing::RawDb db(db_path());
        db.exec(refuse ? "CREATE TRIGGER refuse_mark BEFORE UPDATE OF synced_at ON notes "
                         "BEGIN SELECT RAISE(ABORT, 'mark refused'); END"
                       : "DROP TRIGGER refuse_mark");
    }

    [[nodiscard]] std::vector<std::string> comment_bodies() const {
        std::vector<std::string> bodies;
        for (const auto& call : gh_.calls()) {
            if (call.args.size() > 1 && call.args[0] == "issue" && call.args[1] == "comment") {
                // The last argument is the path of the body file, which the test cannot predict,
                // so it is taken from the call itself; the rest must match exactly.
                EXPECT_EQ(call.args, (std::vector<std::string>{"issue", "comment", "42", "--repo", repo, "--body-file",
                                                               call.args.back()}));
                // A call without a recorded body still adds an entry, so an unexpected extra
                // comment cannot go uncounted.
                bodies.push_back(call.body.value_or(""));
            }
        }
        return bodies;
    }

    [[nodiscard]] bool synced() {
        auto state = store_->read_note_post_state(rowid_);
        EXPECT_TRUE(state.has_value() && state->has_value());
        // The read can fail or find no such note; both fail the test above and then count as not
        // synced.
        return state && *state && (*state)->synced;
    }

    [[nodiscard]] std::vector<PendingEdit> queued() {
        auto edits = store_->list_pending_edits();
        EXPECT_TRUE(edits.has_value());
        return edits.value_or(std::vector<PendingEdit>{});
    }

    /** Posts the note by `route`; every route but the card issue sync finds issue 42 on the card. */
    void post_by(Route route) {
        const auto client = gh_.client();
        switch (route) {
            case Route::Flusher:
                ASSERT_TRUE(store_->set_card_issue_number("alice", 42).has_value());
                ASSERT_TRUE(queue_save_note(*store_, "alice", "first", rowid_, 42).has_value());
                // A flush succeeds as a whole even when the note's mark is refused; the edit just
                // stays queued.
                ASSERT_TRUE(PendingEditFlusher(store_, client).flush_once(t0).has_value());
                break;
            case Route::NoteSync:
                ASSERT_TRUE(store_->set_card_issue_number("alice", 42).has_value());
                // The queue is empty here, so note_sync posts at once instead of waiting behind
                // other edits, and it queues the note itself if the mark fails.
                note_sync(NoteSyncJob{"alice", "first", rowid_, store_, client});
                break;
            case Route::CardIssueSync:
                // The card has no issue on this route: the pass creates number 42 and then posts
                // the note to it.
                gh_.answer("issue-create", 0, "https://github.com/Kestrova/ulvane-outgoing/issues/42\n");
                gh_.answer("api-id", 0, "9001\n");
                // One issue was created, and the count holds even if marking its note failed.
                ASSERT_EQ(sync_card_issues(*client, *store_), 1);
                break;
        }
    }

    // Row id of the note "first", set by SetUp and used to address it on every route.
    std::int64_t rowid_ = 0;
};

// The comment is sent once while marks are refused, then two flushers follow. Both find the
// comment on the issue; the first still cannot mark the note, and the second can.
TEST_P(NoteExactlyOnce, AFailedMarkIsFinishedByTheNextFlusherWithoutASecondComment) {
    gh_.answer("issue-comment", 0);
    refuse_marks(true);
    post_by(GetParam());
    // An ASSERT inside post_by leaves only post_by, so the test has to stop here by itself.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(comment_bodies(), std::vector<std::string>{first_comment});
    EXPECT_FALSE(synced());
    ASSERT_EQ(queued().size(), 1u) << "an unmarked note stays queued";

    // The comment is on the issue now; a flusher whose mark still fails sends no second one.
    gh_.answer("issue-view", 0, issue_comments_json({"an unrelated comment", first_comment}));
    PendingEditFlusher first(store_, gh_.client());
    // The added time, over a day, lets the edit be tried again after the earlier failure.
    ASSERT_TRUE(first.flush_once(t0 + 100'000).has_value());
    EXPECT_EQ(comment_bodies(), std::vector<std::string>{first_comment});
    EXPECT_FALSE(synced());
    ASSERT_EQ(queued().size(), 1u);

    refuse_marks(false);
    PendingEditFlusher second(store_, gh_.client());
    ASSERT_TRUE(second.flush_once(t0 + 200'000).has_value());
    EXPECT_EQ(comment_bodies(), std::vector<std::string>{first_comment});
    EXPECT_TRUE(synced());
    EXPECT_TRUE(queued().empty());
    // The last call only reads the comments, so the final flush finished the note without sending
    // anything.
    EXPECT_EQ(gh_.arg_lists().back(), (std::vector<std::string>{"issue", "view", "42", "--repo", repo, "--json",
                                                                 "comments"}));
}

INSTANTIATE_TEST_SUITE_P(EachRoute, NoteExactlyOnce,
                         ::testing::Values(Route::Flusher, Route::NoteSync, Route::CardIssueSync),
                         [](const ::testing::TestParamInfo<Route>& route) {
                             switch (route.param) {
                                 case Route::Flusher: return std::string("flusher");
                                 case Route::NoteSync: return std::string("note_sync");
                                 case Route::CardIssueSync: return std::string("card_issue_sync");
                             }
                             return std::string("unknown");
                         });

using NoteExactlyOnceAcrossACrash = NoteExactlyOnce;

// Runs the post in a child process that is killed once the comment is sent, then flushes in the
// parent as a restarted program would. The record that posting had started, written before the
// comment, is what makes the flusher look at the issue first.
TEST_P(NoteExactlyOnceAcrossACrash, AProcessKilledBetweenTheCommentAndTheMarkPostsOnceAfterARestart) {
    gh_.answer_then_kill_caller("issue-comment");
    const auto client = gh_.client();
    const auto route = GetParam();
    // The card issue sync must find no issue number on the card, or it would have no issue to
    // create.
    if (route == Route::Flusher || route == Route::NoteSync) {
        ASSERT_TRUE(store_->set_card_issue_number("alice", 42).has_value());
    }
    if (route == Route::Flusher) {
        ASSERT_TRUE(queue_save_note(*store_, "alice", "first", rowid_, 42).has_value());
    }
    if (route == Route::CardIssueSync) {
        gh_.answer("issue-create", 0, "https://github.com/Kestrova/ulvane-outgoing/issues/42\n");
        gh_.answer("api-id", 0, "9001\n");
    }
    // The dying process has a connection of its own, as a second run of the program would.
    store_.reset();
    // The block runs in a child process, and only death by SIGKILL passes: exit code 3 means the
    // store did not open, and 0 means the route ended without being killed.
    EXPECT_EXIT(
        {
            auto opened = SqliteStore::open(db_path());
            if (!opened) std::_Exit(3);
            auto& store = *opened;
            switch (route) {
                case Route::Flusher: (void)PendingEditFlusher(store, client).flush_once(t0); break;
                // Killed inside the comment call, this route never reaches the code that queues a
                // failed note, so nothing is in the queue for it afterwards.
                case Route::NoteSync: note_sync(NoteSyncJob{"alice", "first", rowid_, store, client}); break;
                case Route::CardIssueSync: (void)sync_card_issues(*client, *store); break;
            }
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");

    // Started again.
    auto reopened = SqliteStore::open(db_path());
    ASSERT_TRUE(reopened.has_value()) << reopened.error().debug_text();
    store_ = *reopened;
    // The child's call is visible to the parent, which shows that the comment went out before the
    // process died.
    EXPECT_EQ(comment_bodies(), std::vector<std::string>{first_comment});
    EXPECT_FALSE(synced());

    gh_.answer("issue-comment", 0);  // a second comment would be sent, and counted
    gh_.answer("issue-view", 0, issue_comments_json({first_comment}));
    // A single flush must finish the note on each route, also where no edit for it was queued
    // before the kill.
    ASSERT_TRUE(PendingEditFlusher(store_, gh_.client()).flush_once(t0 + 1).has_value());
    EXPECT_EQ(comment_bodies(), std::vector<std::string>{first_comment});
    EXPECT_TRUE(synced());
    EXPECT_TRUE(queued().empty());
}

INSTANTIATE_TEST_SUITE_P(EachRoute, NoteExactlyOnceAcrossACrash,
                         ::testing::Values(Route::Flusher, Route::NoteSync, Route::CardIssueSync),
                         [](const ::testing::TestParamInfo<Route>& route) {
                             switch (route.param) {
                                 case Route::Flusher: return std::string("flusher");
                                 case Route::NoteSync: return std::string("note_sync");
                                 case Route::CardIssueSync: return std::string("card_issue_sync");
                             }
                             return std::string("unknown");
                         });

}  // namespace
}  // namespace parvelo
