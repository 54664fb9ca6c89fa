/*
 * Checks the back-off arithmetic with tables, then runs `flush_once` against the fixture's store
 * and its scripted `gh_`, which records the calls made. The queue tests share one path: save cards
 * and notes, queue edits, script answers, run a pass at a chosen `now`, then compare the report,
 * the recorded calls and the rows left in the store. No flusher thread is started here, so time
 * moves just as far as the `now` values say. The later fixtures cover note posting, where a
 * comment must not be sent twice, and the order in which edits to one issue go out.
 */
#include "app/sync/pending_edit_flusher.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/sync/card_issue_sync.h"
#include "app/sync/testing/sync_fixture.h"
#include "integrations/github/issue_bodies.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

using testing_support::save_note_payload;

// The expected argument lists carry this after `--repo`, so it has to match the repository that
// the fixture's client is set up with.
constexpr const char* repo = "Kestrova/ulvane-outgoing";

TEST(PendingEditBackoff, DoublesFromTwoMinutesUpToFifteen) {
    // The wait doubles from 120, so retry 3 gives 480; retry 4 would give 960 and is capped at
    // 900, as are the later ones. The table ends at 14 because an edit with 15 failures is not
    // tried again.
    const std::vector<std::pair<int, std::int64_t>> table{{1, 120}, {2, 240}, {3, 480}, {4, 900}, {5, 900}, {10, 900},
                                                          {14, 900}};
    for (const auto& [retries, wait] : table) EXPECT_EQ(pending_edit_backoff_seconds(retries), wait) << retries;
}

// One row for `pending_edit_due`. The last attempt is text, as the store keeps it, so rows can
// also hold values that do not read as a number.
struct DueCase {
    int retry_count;
    std::optional<std::string> last_attempted_at;
    std::int64_t now;
    bool due;
};

class PendingEditDue : public ::testing::TestWithParam<DueCase> {};

TEST_P(PendingEditDue, FollowsTheRetryCountAndTheLastAttempt) {
    const auto& c = GetParam();
    EXPECT_EQ(pending_edit_due(c.retry_count, c.last_attempted_at, c.now), c.due)
        << "retry " << c.retry_count << " last " << c.last_attempted_at.value_or("(none)") << " now " << c.now;
}

// Most rows come in pairs around the due second: retry 2 after "1000" waits 240, so 1239 is too
// early and 1240 is due. Missing or unreadable times, including a number beyond 64 bits, make an
// edit due at once, but a count of 15 is never due, even without a time. The rows with the
// smallest and largest 64-bit values would overflow a plain subtraction or addition, and must
// still give the right answer.
INSTANTIATE_TEST_SUITE_P(
    Table, PendingEditDue,
    ::testing::Values(DueCase{0, "1000", 1000, true}, DueCase{0, std::nullopt, 0, true},
                      DueCase{1, "1000", 1119, false}, DueCase{1, "1000", 1120, true},
                      DueCase{2, "1000", 1239, false}, DueCase{2, "1000", 1240, true},
                      DueCase{3, "+1000", 1479, false}, DueCase{3, "1000", 1480, true},
                      DueCase{4, "0", 899, false}, DueCase{4, "0", 900, true}, DueCase{10, "0", 899, false},
                      DueCase{10, "0", 900, true}, DueCase{14, "0", 900, true}, DueCase{15, std::nullopt, 99999, false},
                      DueCase{15, "0", 99999, false}, DueCase{3, std::nullopt, 0, true}, DueCase{3, "abc", 0, true},
                      DueCase{3, "", 0, true}, DueCase{3, "12a", 0, true}, DueCase{3, "+", 0, true},
                      DueCase{3, "99999999999999999999", 0, true}, DueCase{2, "2000", 1000, false},
                      DueCase{2, "2000", 2240, true}, DueCase{2, "-100", 140, true}, DueCase{2, "-100", 139, false},
                      DueCase{2, "-9223372036854775808", 100, true},
                      DueCase{2, "9223372036854775807", -100, false}));

// Gives each test a fresh flusher over the fixture's store and client. The tests change the store
// directly between passes, and the flusher has to pick that up on its next pass.
class Flusher : public testing_support::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        // A fatal assertion in the base `SetUp` returns from that function alone, so this check
        // keeps the flusher from being built on a half-made fixture.
        if (HasFatalFailure()) return;
        flusher_ = std::make_unique<PendingEditFlusher>(store_, gh_.client());
    }

    // Queues an edit whose entity is the card. The assertion leaves just this helper when it
    // fails, so the test body goes on and its own checks run against a queue without the edit.
    void queue(const std::string& card, const std::string& type, const std::string& payload) {
        ASSERT_TRUE(store_->enqueue_pending_edit("card", card, type, payload).has_value());
    }

    // Reads the queue afresh at each call, in queue order. A failed read is recorded and yields an
    // empty list, so tests that index the result rely on the edit being there.
    std::vector<PendingEdit> queued() {
        auto edits = store_->list_pending_edits();
        EXPECT_TRUE(edits.has_value());
        return edits.value_or(std::vector<PendingEdit>{});
    }

    // Without an `issue` the card is stored with no issue number, which is the state in which its
    // notes have to wait. The number is set in a second step, after the card's row exists.
    void save_card(const std::string& id, std::optional<std::int64_t> issue) {
        Card card;
        card.card_id = id;
        card.recipient_name = id;
        ASSERT_TRUE(store_->save_card(card).has_value());
        if (issue) {
            ASSERT_TRUE(store_->set_card_issue_number(id, *issue).has_value());
        }
    }

    // The card's notes not yet marked as synced; an empty result is how the tests see that a note
    // was posted and marked.
    std::vector<UnsyncedNote> unsynced(const std::string& card) {
        auto notes = store_->list_unsynced_notes(card);
        EXPECT_TRUE(notes.has_value());
        return notes.value_or(std::vector<UnsyncedNote>{});
    }

    std::unique_ptr<PendingEditFlusher> flusher_;
};

TEST_F(Flusher, PushesEachTypeWithItsExactArgumentList) {
    save_card("alice", 42);
    gh_.answer("issue-edit-body", 0);
    gh_.answer("issue-edit-title", 0);
    gh_.answer("issue-comment", 0);
    queue("alice", "UpdateCardBody", R"({"body":"new body","issue_number":42})");
    queue("alice", "UpdateCardTitle", R"({"issue_number":42,"title":"alice - Lens A"})");
    // This payload has neither an issue number nor a note row: the expected call to issue 42 shows
    // that the number comes from the saved card, and that the content is posted without a row to
    // mark.
    queue("alice", "SaveNote", R"({"card_id":"alice","content":"line 1\nline 2"})");

    const auto report = flusher_->flush_once(1'000'000);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->flushed, 3);
    EXPECT_EQ(report->failed, 0);
    EXPECT_TRUE(queued().empty());

    const auto calls = gh_.calls();
    ASSERT_EQ(calls.size(), 3u);
    // The calls follow queue order. Body texts travel in a file whose path is shown as
    // `<body-file>`, so what was sent is checked through `body` below, while a title is an
    // argument of its own.
    EXPECT_EQ(gh_.arg_lists(), (std::vector<std::vector<std::string>>{
                                    {"issue", "edit", "42", "--repo", repo, "--body-file", "<body-file>"},
                                    {"issue", "edit", "42", "--repo", repo, "--title", "alice - Lens A"},
                                    {"issue", "comment", "42", "--repo", repo, "--body-file", "<body-file>"},
                                }));
    EXPECT_EQ(calls[0].body, "new body");
    EXPECT_EQ(calls[2].body, note_comment_body("line 1\nline 2"));
}

TEST_F(Flusher, AFailureIsRecordedAndDoesNotStopThePass) {
    gh_.answer("issue-edit-title", 0);
    gh_.answer("issue-edit-title", 1, "", "HTTP 502: Bad Gateway", 1);  // the second call fails
    // The three edits go to different issues. On one shared issue the failure of "b" would hold
    // "c" back, and the pass would flush one edit instead of two.
    queue("a", "UpdateCardTitle", R"({"issue_number":1,"title":"A"})");
    queue("b", "UpdateCardTitle", R"({"issue_number":2,"title":"B"})");
    queue("c", "UpdateCardTitle", R"({"issue_number":3,"title":"C"})");

    const auto report = flusher_->flush_once(5000);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->flushed, 2);
    EXPECT_EQ(report->failed, 1);
    const auto left = queued();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].entity_id, "b");
    EXPECT_EQ(left[0].retry_count, 1);
    EXPECT_EQ(left[0].last_attempted_at, "5000");

    // Not due before its back-off has passed, due after.
    ASSERT_TRUE(flusher_->flush_once(5119).has_value());
    // The failure at 5000 sets a wait of 120 seconds: at 5119 the count stays at the three calls
    // of the first pass, and at 5120 the fourth call goes out and succeeds.
    EXPECT_EQ(gh_.calls().size(), 3u);
    ASSERT_TRUE(flusher_->flush_once(5120).has_value());
    EXPECT_EQ(gh_.calls().size(), 4u);
    EXPECT_TRUE(queued().empty());
}

TEST_F(Flusher, MalformedEditsFailWithoutRunningGh) {
    // Each entry breaks one rule of the payload readers: broken JSON, an array instead of an
    // object, an issue number written as 12.0 or as a string, a missing or wrongly typed text. The
    // `savenote` entry is well formed, but types are matched by case, so it fails as an unknown
    // type.
    const std::vector<std::pair<std::string, std::string>> bad{
        {"UpdateCardTitle", "not json"},
        {"UpdateCardTitle", R"({"issue_number":12.0,"title":"t"})"},
        {"UpdateCardTitle", R"({"issue_number":"12","title":"t"})"},
        {"UpdateCardTitle", R"({"issue_number":12})"},
        {"UpdateCardBody", "[1,2]"},
        {"UpdateCardBody", R"({"issue_number":12,"body":7})"},
        {"SaveNote", R"({"card_id":"nobody"})"},
        {"SaveNote", R"({"issue_number":3})"},
        {"savenote", R"({"issue_number":3,"content":"x"})"},
        {"Mystery", "{oops"},
    };
    // Separate card ids keep the entries independent, since a newer title or body edit of the same
    // card replaces the older one and would lower the failure count.
    for (std::size_t i = 0; i < bad.size(); ++i) queue("c" + std::to_string(i), bad[i].first, bad[i].second);
    const auto report = flusher_->flush_once(100);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->failed, static_cast<int>(bad.size()));
    EXPECT_TRUE(gh_.calls().empty());
    // A payload that can never succeed still counts as a normal failure: it stays queued with one
    // retry and runs through the same back-off as a refused push.
    for (const auto& edit : queued()) EXPECT_EQ(edit.retry_count, 1) << edit.payload;
}

TEST_F(Flusher, GivesUpAfterTheFifteenthFailure) {
    gh_.answer("issue-edit-body", 1, "", "boom");
    queue("c", "UpdateCardBody", R"({"body":"b","issue_number":9})");
    // Brings the edit to fourteen failures through the store, without fourteen passes. The attempt
    // time "0" plus the 900 second wait is long past at 10000, so the next pass tries it a last
    // time.
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(store_->record_pending_edit_attempt(queued()[0].id, "0").has_value());
    ASSERT_EQ(queued()[0].retry_count, 14);

    ASSERT_TRUE(flusher_->flush_once(10'000).has_value());
    EXPECT_EQ(gh_.calls().size(), 1u);
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].retry_count, 15);

    // By now any back-off has run out, so the skip can come from the retry count alone.
    const auto report = flusher_->flush_once(1'000'000);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->skipped, 1);
    EXPECT_EQ(gh_.calls().size(), 1u) << "an abandoned edit is never tried again";
    EXPECT_EQ(queued().size(), 1u) << "and stays in the table";
}

TEST_F(Flusher, ANewerBodyOrTitleSupersedesAnOlderOne) {
    gh_.answer("issue-edit-body", 0);
    queue("alice", "UpdateCardBody", R"({"body":"old","issue_number":42})");
    // One failure at 999999 makes the old edit due at 1000119, so it is still waiting when the
    // pass runs at 1000000. It must not hold the new body behind it, nor survive to overwrite that
    // body later.
    ASSERT_TRUE(store_->record_pending_edit_attempt(queued()[0].id, "999999").has_value());  // waiting to retry
    queue("alice", "UpdateCardBody", R"({"body":"new","issue_number":42})");
    queue("bob", "UpdateCardBody", R"({"body":"bob","issue_number":7})");

    ASSERT_TRUE(flusher_->flush_once(1'000'000).has_value());
    const auto calls = gh_.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].body, "new");
    EXPECT_EQ(calls[1].body, "bob");
    EXPECT_TRUE(queued().empty()) << "the old text is dropped, never pushed after the new one";
}

// One row of the note posting table: the state of the note and its edit before the pass, the
// scripted answers, and what must be true after it.
struct SaveNoteCase {
    const char* name;
    std::optional<std::int64_t> payload_issue;  ///< absent: queued before the card had its issue
    // `BeingPosted` has a recorded start of posting but no synced mark, so its comment may or may
    // not have arrived. The twin variant adds an older, already synced note with the same text,
    // which accounts for one matching comment on the issue.
    enum class Before { Unposted, Synced, BeingPosted, BeingPostedWithSyncedTwin } before;
    std::vector<std::tuple<std::string, int, std::string>> answers;  ///< command, exit, output
    std::vector<std::vector<std::string>> calls;
    // Counts edits that sent something. An edit dropped because its note is already on the issue
    // adds to neither `flushed` nor `failed`.
    int flushed;
    int failed;
    bool synced_after;
    bool queued_after;
};

// note_comment_body of the two notes, written out.
const std::string first_comment = "`pv-note`\n\n> _first_";
const std::string second_comment = "`pv-note`\n\n> _second_";

// Builds the rows in the field order of `SaveNoteCase`; after the expected calls come flushed,
// failed, synced_after and queued_after.
std::vector<SaveNoteCase> save_note_cases() {
    using Before = SaveNoteCase::Before;
    const std::vector<std::string> comment = {"issue", "comment", "42", "--repo", repo, "--body-file", "<body-file>"};
    const std::vector<std::string> view = {"issue", "view", "42", "--repo", repo, "--json", "comments"};
    const auto& first = first_comment;
    const auto& second = second_comment;
    // Output of the `issue view` command for an issue that holds these comments. It lets a row
    // decide whether the note's comment had arrived before the pass.
    const auto listing = [](std::vector<std::string> bodies) { return testing_support::issue_comments_json(bodies); };
    // For a note whose posting had begun, the issue is read first and comments with the same text
    // are counted against synced notes with that text. One match and no synced twin means that the
    // comment is this note's, so it is just marked; one match and one synced twin leaves none for
    // it, so it is posted. If the comments cannot be read, nothing is sent, because a blind post
    // could double the comment.
    return {
        {"unposted, issue read from the card", std::nullopt, Before::Unposted, {{"issue-comment", 0, ""}},
         {comment}, 1, 0, true, false},
        {"already synced: dropped without a comment", 42, Before::Synced, {}, {}, 0, 0, true, false},
        {"comment fails: unsynced and queued", 42, Before::Unposted, {{"issue-comment", 1, ""}}, {comment}, 0, 1,
         false, true},
        {"being posted and on the issue: only marked", 42, Before::BeingPosted,
         {{"issue-view", 0, listing({second, first})}}, {view}, 0, 0, true, false},
        {"being posted and not on the issue: posted", std::nullopt, Before::BeingPosted,
         {{"issue-view", 0, listing({second})}, {"issue-comment", 0, ""}}, {view, comment}, 1, 0, true, false},
        {"being posted, the one such comment is a synced twin's: posted", 42, Before::BeingPostedWithSyncedTwin,
         {{"issue-view", 0, listing({first})}, {"issue-comment", 0, ""}}, {view, comment}, 1, 0, true, false},
        {"being posted, comments unreadable: nothing sent", 42, Before::BeingPosted, {{"issue-view", 1, ""}},
         {view}, 0, 1, false, true},
    };
}

class FlusherSaveNote : public Flusher, public ::testing::WithParamInterface<SaveNoteCase> {};

// Runs one row through a single pass and checks both sides: the commands sent, and which notes and
// edits remain in the store.
TEST_P(FlusherSaveNote, PostsItsNoteOnceAndMarksExactlyIt) {
    using Before = SaveNoteCase::Before;
    const auto& c = GetParam();
    const std::string& first = first_comment;
    {
        save_card("alice", 42);
        // A note of a card with no issue yet: no route may take it for the edit's.
        save_card("bob", std::nullopt);
        // The twin is stored and marked before the edit's own note. Both have the text "first", so
        // only the row id in the payload tells them apart.
        if (c.before == Before::BeingPostedWithSyncedTwin) {
            auto twin = store_->insert_note("alice", Note{"2025-12-31", "first"});
            ASSERT_TRUE(twin.has_value());
            ASSERT_TRUE(store_->mark_note_synced(*twin, "2025-12-31").has_value());
        }
        auto rowid = store_->insert_note("alice", Note{"2026-01-01", "first"});
        auto other = store_->insert_note("bob", Note{"2026-01-02", "second"});
        ASSERT_TRUE(rowid.has_value() && other.has_value());
        if (c.before == Before::Synced) {
            ASSERT_TRUE(store_->mark_note_synced(*rowid, "2026-01-01").has_value());
        }
        // Records a post that was begun and then cut off: the start is stored, the synced mark is
        // not.
        if (c.before == Before::BeingPosted || c.before == Before::BeingPostedWithSyncedTwin) {
            ASSERT_TRUE(store_->mark_note_posting(*rowid, "2026-01-01T10:00:00Z").has_value());
        }
        for (const auto& [command, exit_status, out] : c.answers) {
            gh_.answer(command, exit_status, out, exit_status == 0 ? "" : "HTTP 401: Bad credentials");
        }
        // The row id ties the edit to one note. Where the row gives no issue number, the payload
        // lacks it and the flusher has to take 42 from alice's card.
        queue("alice", "SaveNote", save_note_payload("alice", "first", *rowid, c.payload_issue));

        const auto report = flusher_->flush_once(1'800'000'000);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->flushed, c.flushed);
        EXPECT_EQ(report->failed, c.failed);
        EXPECT_EQ(gh_.arg_lists(), c.calls);
        // `args[1]` is the subcommand, so `issue view` calls are left out and each comment sent
        // must carry the text of the edit's own note.
        for (const auto& call : gh_.calls()) {
            if (call.args[1] == "comment") {
                EXPECT_EQ(call.body, first);
            }
        }
        // Alice's rows are collected before bob's, which fixes the order of the expected list.
        // Bob's note has to remain in each case, since its card has no issue.
        std::vector<std::int64_t> left_rows;
        for (const auto& note : unsynced("alice")) left_rows.push_back(note.rowid);
        for (const auto& note : unsynced("bob")) left_rows.push_back(note.rowid);
        const std::vector<std::int64_t> expected_left =
            c.synced_after ? std::vector<std::int64_t>{*other} : std::vector<std::int64_t>{*rowid, *other};
        EXPECT_EQ(left_rows, expected_left) << "only the edit's own note is ever marked";
        const auto waiting = queued();
        EXPECT_EQ(waiting.size(), c.queued_after ? 1u : 0u);
        if (c.queued_after && !waiting.empty()) {
            EXPECT_EQ(waiting[0].retry_count, 1);
        }
        // Holds for the row with the failing comment too: the start is stored before the command
        // runs, so a later pass knows that it must look at the issue before posting again.
        if (c.before == Before::Unposted) {
            auto state = store_->read_note_post_state(*rowid);
            ASSERT_TRUE(state.has_value() && state->has_value());
            EXPECT_TRUE((*state)->posting_started) << "recorded before the comment was sent";
        }
    }
}

// The tests are named by index because the `name` texts contain spaces and punctuation, which
// GoogleTest does not allow in test names.
INSTANTIATE_TEST_SUITE_P(Cases, FlusherSaveNote, ::testing::ValuesIn(save_note_cases()),
                         [](const ::testing::TestParamInfo<SaveNoteCase>& c) { return "case_" + std::to_string(c.index); });

}  // namespace
}  // namespace parvelo

namespace parvelo {
namespace {

// Adds helpers that reduce the recorded calls to "issue number, space, text", so a test can
// compare what was sent and in which order with one list.
class FlusherOrder : public Flusher {
protected:
    // The comment bodies, edited bodies and titles sent, in the order GitHub got them.
    std::vector<std::string> sent(std::size_t from = 0) const {
        // An entry holds the title if the call has one, else the body. A call with neither, such
        // as `issue view`, still gives an entry, which reads "42 " with nothing after the space.
        // `from` leaves out the calls of earlier passes.
        std::vector<std::string> out;
        const auto calls = gh_.calls();
        for (std::size_t i = from; i < calls.size(); ++i) {
            const auto& call = calls[i];
            // `args[2]` is the issue number, so shorter calls are passed over before it is read.
            if (call.args.size() < 3) continue;
            const auto title = std::find(call.args.begin(), call.args.end(), "--title");
            out.push_back(call.args[2] + " " + (title != call.args.end() && title + 1 != call.args.end()
                                                    ? *(title + 1)
                                                    : call.body.value_or("")));
        }
        return out;
    }

    // Stores an unsynced note and returns its row id for the payload. A failed insert is recorded
    // and returns 0.
    std::int64_t note(const std::string& card, const std::string& text) {
        auto rowid = store_->insert_note(card, Note{"2026-01-01", text});
        EXPECT_TRUE(rowid.has_value());
        return rowid.value_or(0);
    }
};

// GitHub refused note "one"'s post (now in its back-off); note "two" and a
// title edit came later, and a card with another issue has an edit of its own.
// Once GitHub is back, "one" goes first: the newer edits to its issue wait
// behind its back-off, the other issue's edit does not.
TEST_F(FlusherOrder, AnOlderEditInItsBackOffHoldsTheNewerEditsToItsIssue) {
    save_card("alice", 42);
    save_card("bob", 7);
    gh_.answer("issue-comment", 0);
    gh_.answer("issue-edit-title", 0);
    // The first note is marked as being posted, so the flusher reads the issue before sending it.
    // The empty listing says that the comment never arrived, so it has to be posted.
    gh_.answer("issue-view", 0, testing_support::issue_comments_json({}));
    const auto one = note("alice", "one");
    queue("alice", "SaveNote", save_note_payload("alice", "one", one, 42));
    ASSERT_TRUE(store_->mark_note_posting(one, "2026-01-01T10:00:00Z").has_value());
    ASSERT_TRUE(store_->record_pending_edit_attempt(queued()[0].id, "1000").has_value());  // retry 1, due at 1120
    const auto two = note("alice", "two");
    queue("alice", "SaveNote", save_note_payload("alice", "two", two, 42));
    queue("alice", "UpdateCardTitle", R"({"issue_number":42,"title":"alice - Lens"})");
    queue("bob", "UpdateCardTitle", R"({"issue_number":7,"title":"bob - Lens"})");

    // Within the back-off: only bob's issue moves.
    auto report = flusher_->flush_once(1100);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(sent(), (std::vector<std::string>{"7 bob - Lens"}));
    EXPECT_EQ(report->flushed, 1);
    // Left are both of alice's notes and her title edit. Index 1 is the second note, which was
    // held without a try, so its retry count stays at 0 and it gets no back-off of its own.
    EXPECT_EQ(queued().size(), 3u);
    EXPECT_EQ(queued()[1].retry_count, 0) << "a held edit was tried";

    // After it: alice's issue gets them in the order they were made.
    const auto before = gh_.calls().size();
    // Now past 1120, the first note is due, and once it succeeds the edits behind it go out in the
    // same pass.
    report = flusher_->flush_once(1200);
    ASSERT_TRUE(report.has_value());
    // The leading "42 " is the read of the issue's comments made for the first note. The second
    // note has no recorded start of posting, so it is sent without such a read.
    EXPECT_EQ(sent(before), (std::vector<std::string>{"42 ", "42 `pv-note`\n\n> _one_", "42 `pv-note`\n\n> _two_",
                                                "42 alice - Lens"}));
    EXPECT_TRUE(queued().empty());
}

// A failure in this turn holds the rest of its issue's edits in the same turn.
TEST_F(FlusherOrder, AFailureHoldsTheLaterEditsOfItsIssueInTheSameTurn) {
    save_card("alice", 42);
    gh_.answer("issue-comment", 1, "", "HTTP 502");
    gh_.answer("issue-edit-body", 0);
    const auto one = note("alice", "one");
    queue("alice", "SaveNote", save_note_payload("alice", "one", one, 42));
    queue("alice", "UpdateCardBody", R"({"body":"b","issue_number":42})");
    // The comment fails, so the body edit behind it is neither sent nor counted as failed, and
    // both rows stay queued.
    const auto report = flusher_->flush_once(1'800'000'000);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->failed, 1);
    EXPECT_EQ(report->flushed, 0);
    ASSERT_EQ(gh_.calls().size(), 1u) << "the body edit overtook the note";
    EXPECT_EQ(queued().size(), 2u);
}

// A note saved before its card had an issue waits without a back-off: once the
// card has its issue (a pass cut off before it posted the notes), it goes out
// at the next turn, and the newer note behind it after it.
TEST_F(FlusherOrder, ANoteWaitingForItsCardsIssueCountsNoTry) {
    save_card("alice", std::nullopt);
    gh_.answer("issue-comment", 0);
    const auto one = note("alice", "one");
    queue("alice", "SaveNote", save_note_payload("alice", "one", one, std::nullopt));
    // Neither the payload nor the card gives an issue number, so there is nowhere to post: no
    // command runs, and the wait is not counted as a failure.
    auto report = flusher_->flush_once(1000);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->failed, 0);
    EXPECT_TRUE(gh_.calls().empty());
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].retry_count, 0);

    ASSERT_TRUE(store_->set_card_issue_number("alice", 42).has_value());
    const auto two = note("alice", "two");
    // This payload names issue 42 itself, while the first one gets it from the card. Both must
    // resolve to the same issue, or the newer note could overtake the older.
    queue("alice", "SaveNote", save_note_payload("alice", "two", two, 42));
    // One second after the last pass: a counted failure would have kept the first note back for
    // 120 seconds.
    report = flusher_->flush_once(1001);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(sent(), (std::vector<std::string>{"42 `pv-note`\n\n> _one_", "42 `pv-note`\n\n> _two_"}));
    EXPECT_TRUE(queued().empty());
}

// A note another route posted needs nothing more: its edit goes at once, in
// its back-off, and holds nothing behind it.
TEST_F(FlusherOrder, AnEditWhoseNoteIsPostedGoesAtOnceAndHoldsNothing) {
    save_card("alice", 42);
    gh_.answer("issue-edit-title", 0);
    const auto one = note("alice", "one");
    queue("alice", "SaveNote", save_note_payload("alice", "one", one, 42));
    ASSERT_TRUE(store_->record_pending_edit_attempt(queued()[0].id, "1000").has_value());  // due at 1120
    ASSERT_TRUE(store_->mark_note_synced(one, "2026-01-01").has_value());
    queue("alice", "UpdateCardTitle", R"({"issue_number":42,"title":"alice - Lens"})");
    // At 1010 the note's edit would wait until 1120. As its note is already synced, it is removed
    // without a call, and the title edit behind it is sent in the same pass.
    const auto report = flusher_->flush_once(1010);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(sent(), (std::vector<std::string>{"42 alice - Lens"}));
    EXPECT_TRUE(queued().empty());
}

// A note in every state it can be left in (a kill, a lost mark, a refused
// post) reaches its card's issue exactly once through the flusher's turns.
struct LeftNoteCase {
    const char* name;
    bool posting_started;  ///< its post had begun
    bool on_issue;         ///< its comment already arrived
    bool synced;           ///< marked
    bool queued;           ///< a SaveNote names it
};

class FlusherLeftNote : public Flusher, public ::testing::WithParamInterface<LeftNoteCase> {};

TEST_P(FlusherLeftNote, ReachesItsIssueExactlyOnce) {
    const auto& c = GetParam();
    save_card("alice", 42);
    auto rowid = store_->insert_note("alice", Note{"2026-01-01", "left"});
    ASSERT_TRUE(rowid.has_value());
    if (c.posting_started) {
        ASSERT_TRUE(store_->mark_note_posting(*rowid, "2026-01-01T10:00:00Z").has_value());
    }
    if (c.synced) {
        ASSERT_TRUE(store_->mark_note_synced(*rowid, "2026-01-01").has_value());
    }
    // Without this edit the note exists just as an unsynced row, and the pass has to find it
    // there. The payload leaves out the issue number, so 42 comes from the card.
    if (c.queued) queue("alice", "SaveNote", save_note_payload("alice", "left", *rowid, std::nullopt));
    const std::string body = note_comment_body("left");
    // The listing stays the same over the turns, even after the note has been posted. A flusher
    // that forgot to mark the note would therefore post again and be caught by the count.
    gh_.answer("issue-view", 0,
               testing_support::issue_comments_json(c.on_issue ? std::vector<std::string>{body}
                                                               : std::vector<std::string>{}));
    gh_.answer("issue-comment", 0);

    // One turn should settle the note; the two after it show that nothing is sent again.
    for (int turn = 0; turn < 3; ++turn) ASSERT_TRUE(flusher_->flush_once(1'800'000'000 + turn).has_value());
    // A comment that was there from the start counts as one, so the sum is the number of copies on
    // the issue, whichever route brought them there.
    std::size_t comments = c.on_issue ? 1 : 0;
    for (const auto& call : gh_.calls()) comments += call.args[1] == "comment" && call.body == body ? 1 : 0;
    EXPECT_EQ(comments, 1u) << c.name;
    EXPECT_TRUE(unsynced("alice").empty()) << c.name;
    EXPECT_TRUE(queued().empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(States, FlusherLeftNote,
                         ::testing::Values(LeftNoteCase{"saved, no job ran", false, false, false, false},
                                           LeftNoteCase{"post started, nothing sent", true, false, false, false},
                                           LeftNoteCase{"posted, never marked", true, true, false, false},
                                           LeftNoteCase{"posted and marked", true, true, true, false},
                                           LeftNoteCase{"queued", false, false, false, true},
                                           LeftNoteCase{"queued, posted, never marked", true, true, false, true}),
                         [](const ::testing::TestParamInfo<LeftNoteCase>& c) {
                             return "case_" + std::to_string(c.index);
                         });

// A note queued for a card whose issue is not made yet waits for it without
// a try counted, also when its payload names the card in a form that does
// not read: the edit's own card decides.
TEST_F(Flusher, ANoteForACardWithoutAnIssueWaitsWhateverItsPayloadNames) {
    save_card("alice", std::nullopt);
    // The payload names the card properly, with a number instead of a string, or not at all. The
    // edit is queued under "alice" each time, and that is what decides that it waits for an issue.
    for (const char* payload : {R"({"card_id":"alice","content":"x"})", R"({"card_id":5,"content":"x"})",
                                R"({"content":"x"})"}) {
        SCOPED_TRACE(payload);
        queue("alice", "SaveNote", payload);
        const auto report = flusher_->flush_once(1'800'000'000);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->failed, 0);
        const auto left = queued();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].retry_count, 0);
        // Removes the waiting edit so that the next payload starts with an empty queue; otherwise
        // the check for one row would fail.
        ASSERT_TRUE(store_->delete_pending_edit(left[0].id).has_value());
    }
    EXPECT_TRUE(gh_.calls().empty());
}

// Queued "SaveNote" edits that name no note (one from before notes had
// rows, one whose payload does not read) neither stop the turn nor hide a
// note that no edit names: it still reaches its issue exactly once.
TEST_F(Flusher, EditsThatNameNoNoteLeaveALeftNoteToBePostedOnce) {
    save_card("alice", 42);
    save_card("bob", 7);
    auto rowid = store_->insert_note("alice", Note{"2026-01-01", "left"});
    ASSERT_TRUE(rowid.has_value());
    queue("bob", "SaveNote", R"({"card_id":"bob"})");
    // Has content and an issue but no row id, so it cannot be matched to a stored note. It belongs
    // to issue 7 and must not be taken for the note left on alice's card.
    queue("bob", "SaveNote", R"({"card_id":"bob","content":"older","issue_number":7})");
    const std::string body = note_comment_body("left");
    gh_.answer("issue-view", 0, testing_support::issue_comments_json({}));
    gh_.answer("issue-comment", 0);

    for (int turn = 0; turn < 3; ++turn) ASSERT_TRUE(flusher_->flush_once(1'800'000'000 + turn).has_value());
    std::size_t comments = 0;
    for (const auto& call : gh_.calls()) {
        // Counts comments with the left note's text on issue 42 alone, so whatever bob's edits
        // send to issue 7 does not affect the result.
        comments += call.args[1] == "comment" && call.args[2] == "42" && call.body == body ? 1 : 0;
    }
    EXPECT_EQ(comments, 1u);
    EXPECT_TRUE(unsynced("alice").empty());
}

}  // namespace
}  // namespace parvelo
