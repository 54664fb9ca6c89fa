/*
 * Checks how queued edits reach GitHub: the back-off arithmetic, the payload readers and writers,
 * and whole passes of `flush_once`. The flusher tests put rows in the fixture's store, script the
 * answers of a fake `gh`, and run a pass at a time they pass in, in seconds, so no test waits on a
 * clock. They then compare the pass's report, the `gh` calls made and the rows left in the queue.
 * A row that succeeded is gone, while a failed one stays with a raised retry count and the time of
 * its attempt, which decide when a later pass takes it up again.
 */
#include "app/dashboard/pending_edit_flusher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <tuple>

#include "app/card_issue_sync.h"
#include "app/issue_phase.h"
#include "app/testing/sync_fixture.h"
#include "integrations/github/issue_bodies.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

constexpr const char* repo = "Kestrova/ulvane-outgoing";

// The wait is 120 seconds doubled for each further failure and capped at 900: the third gives 120
// * 4 = 480, and the fourth would give 960, so it is cut to 900. The table ends at 14 because an
// edit with 15 failures is given up and has no next wait.
TEST(PendingEditBackoff, DoublesFromTwoMinutesUpToFifteen) {
    const std::vector<std::pair<int, std::int64_t>> table{{1, 120}, {2, 240}, {3, 480}, {4, 900}, {5, 900}, {10, 900},
                                                          {14, 900}};
    for (const auto& [retries, wait] : table) EXPECT_EQ(pending_edit_backoff_seconds(retries), wait) << retries;
}

// One row of the due table. `last_attempted_at` is text, as the queue keeps it, so it may be
// missing or unreadable; `now` is in the same seconds as that text.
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

// Pairs of rows sit on each side of a boundary: one failure at 1000 waits 120, so 1119 is too
// early and 1120 is due. Text that is no whole number in range ("abc", "12a", "+", twenty nines)
// counts as no attempt and is due at once, but "+1000" is read as 1000. An attempt in the future,
// 2000 seen from 1000, still waits until 2240. The two 64-bit extremes are there because a plain
// `now - last` or `last + wait` would overflow on them. At 15 failures nothing is due, whatever
// the time.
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

// Gives each test a flusher over the fixture's own store and fake `gh`, with helpers that fill and
// read that store directly, so a test can set up states that a pass alone would take long to
// reach.
class Flusher : public testing_support::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        // A failed ASSERT in the base `SetUp` returns from that function only. Without this check
        // the flusher would be built on a store that may not have been opened.
        if (HasFatalFailure()) return;
        flusher_ = std::make_unique<PendingEditFlusher>(store_, gh_.client());
    }

    // Queues an edit of a card. It returns nothing because ASSERT needs a void function, and a
    // failure here ends the helper, not the test that called it.
    void queue(const std::string& card, const std::string& type, const std::string& payload) {
        ASSERT_TRUE(store_->enqueue_pending_edit("card", card, type, payload).has_value());
    }

    // Lists the whole queue, including edits that are waiting or given up. A failed read is
    // recorded and gives an empty list, so callers assert the size before they index into it.
    std::vector<PendingEdit> queued() {
        auto edits = store_->list_pending_edits();
        EXPECT_TRUE(edits.has_value());
        return edits.value_or(std::vector<PendingEdit>{});
    }

    // Saves a card and then, if given, its issue number, which goes in by a call of its own once
    // the card exists. Without a number the card is like one whose issue has not been created yet.
    void save_card(const std::string& id, std::optional<std::int64_t> issue) {
        Card card;
        card.card_id = id;
        card.recipient_name = id;
        ASSERT_TRUE(store_->save_card(card).has_value());
        if (issue) {
            ASSERT_TRUE(store_->set_card_issue_number(id, *issue).has_value());
        }
    }

    // Gives the card's notes that are not yet marked as posted. Tests also take the row ids from
    // here, as the payload of a `SaveNote` names its note by row id.
    std::vector<UnsyncedNote> unsynced(const std::string& card) {
        auto notes = store_->list_unsynced_notes(card);
        EXPECT_TRUE(notes.has_value());
        return notes.value_or(std::vector<UnsyncedNote>{});
    }

    std::unique_ptr<PendingEditFlusher> flusher_;
};

// The note's payload has no issue number, so the 42 in its command can only come from the saved
// card; the other two carry their own. Bodies and comments travel in a file, so the argument list
// shows a fixed mark for the path and the text itself is checked through `body`. A note's text is
// wrapped by `note_comment_body`, while an issue body is sent as queued.
TEST_F(Flusher, PushesEachTypeWithItsExactArgumentList) {
    save_card("alice", 42);
    gh_.answer("issue-edit-body", 0);
    gh_.answer("issue-edit-title", 0);
    gh_.answer("issue-comment", 0);
    queue("alice", "UpdateCardBody", R"({"body":"new body","issue_number":42})");
    queue("alice", "UpdateCardTitle", R"({"issue_number":42,"title":"alice - Lens A"})");
    queue("alice", "SaveNote", R"({"card_id":"alice","content":"line 1\nline 2"})");

    const auto report = flusher_->flush_once(1'000'000);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->flushed, 3);
    EXPECT_EQ(report->failed, 0);
    EXPECT_TRUE(queued().empty());

    const auto calls = gh_.calls();
    // The size is asserted first, since the lines below index into the list.
    ASSERT_EQ(calls.size(), 3u);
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
    // The last argument counts calls from zero, so 1 is the edit of "b". The calls for "a" and
    // "c", and the later retry, get the plain success above.
    gh_.answer("issue-edit-title", 1, "", "HTTP 502: Bad Gateway", 1);  // the second call fails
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
    // The time handed to `flush_once` is what is stored, as text. With one failure the edit is due
    // again at 5000 + 120 = 5120, which the two passes below test from both sides.
    EXPECT_EQ(left[0].last_attempted_at, "5000");

    // Not due before its back-off has passed, due after.
    ASSERT_TRUE(flusher_->flush_once(5119).has_value());
    // Still the three calls of the first pass: a pass that finds nothing due succeeds without
    // running `gh`.
    EXPECT_EQ(gh_.calls().size(), 3u);
    ASSERT_TRUE(flusher_->flush_once(5120).has_value());
    EXPECT_EQ(gh_.calls().size(), 4u);
    EXPECT_TRUE(queued().empty());
}

// Each row breaks one rule of the payloads: no JSON at all, an issue number that is a fraction or
// a string, a missing text, an array in place of an object, a text of the wrong type, or a type
// name that is unknown or in the wrong case. No answer is scripted for `gh`, because each of these
// must be refused before a command is run.
TEST_F(Flusher, MalformedEditsFailWithoutRunningGh) {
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
    // Each row gets a card of its own. Under one card a later title or body edit would supersede
    // an earlier one, which would then be dropped and not counted as failed.
    for (std::size_t i = 0; i < bad.size(); ++i) queue("c" + std::to_string(i), bad[i].first, bad[i].second);
    const auto report = flusher_->flush_once(100);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->failed, static_cast<int>(bad.size()));
    EXPECT_TRUE(gh_.calls().empty());
    // A malformed edit is treated like a failed push: it stays queued and its count goes up, so it
    // too reaches the limit and is then left alone.
    for (const auto& edit : queued()) EXPECT_EQ(edit.retry_count, 1) << edit.payload;
}

// Members that are not needed are ignored, and a negative number or an empty text is taken as it
// stands. 12.0 and 9223372036854775808, one more than a signed 64-bit integer holds, are reported
// as missing and not rounded or wrapped.
TEST(PendingEditPayloads, ReadTheMembersOrSayWhatIsMissing) {
    EXPECT_EQ(read_card_edit_payload("UpdateCardTitle", R"({"issue_number":12,"title":"t","x":1})"),
              (CardEditPayload{12, "t"}));
    EXPECT_EQ(read_card_edit_payload("UpdateCardBody", R"({"body":"","issue_number":-4})"), (CardEditPayload{-4, ""}));
    const std::vector<std::tuple<std::string, std::string, std::string>> refused{
        {"UpdateCardTitle", R"({"issue_number":12.0,"title":"t"})", "UpdateCardTitle payload missing issue_number"},
        {"UpdateCardTitle", R"({"issue_number":9223372036854775808,"title":"t"})",
         "UpdateCardTitle payload missing issue_number"},
        {"UpdateCardBody", R"({"issue_number":1,"title":"t"})", "UpdateCardBody payload missing body"},
        {"SaveNote", R"({"issue_number":1,"title":"t"})", "Unknown edit_type: SaveNote"},
    };
    for (const auto& [type, payload, error] : refused) {
        const auto read = read_card_edit_payload(type, payload);
        ASSERT_FALSE(read.has_value()) << payload;
        EXPECT_EQ(read.error(), error);
    }
    // The JSON is parsed before the type is looked at, so an unknown type with a broken payload
    // reports the JSON error and not the type.
    const auto unreadable = read_card_edit_payload("Mystery", "{oops");
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_TRUE(unreadable.error().starts_with("Invalid payload JSON: ")) << unreadable.error();

    // The note reader is more lenient than the card one: a member of the wrong type reads as
    // absent, here the numeric `card_id` and the fractional row id, and the caller decides whether
    // it can do without. Only text that does not parse is an error.
    EXPECT_EQ(read_save_note_payload(R"({"card_id":7,"content":"x","note_rowid":1.5})"),
              (SaveNotePayload{std::nullopt, "x", std::nullopt, std::nullopt}));
    EXPECT_FALSE(read_save_note_payload("").has_value());
}

// Writer and reader must agree, as an edit may be queued in one run of the program and read in
// another. The samples hold what JSON has to escape or keep exact: quotes, line breaks, UTF-8
// bytes and both ends of the 64-bit range.
TEST(PendingEditPayloads, WhatIsQueuedReadsBackTheSame) {
    const CardEditPayload title{42, "Ana \xC3\xBC - \"Lens\" [#1]"};
    EXPECT_EQ(read_card_edit_payload("UpdateCardTitle", card_edit_payload("title", title.text, title.issue_number)),
              title);
    const CardEditPayload body{std::numeric_limits<std::int64_t>::max(), "```json\n{}\n```"};
    EXPECT_EQ(read_card_edit_payload("UpdateCardBody", card_edit_payload("body", body.text, body.issue_number)), body);
    // An absent number must come back absent and a 0 must come back as 0, so the writer may not
    // use 0 to mean "none".
    for (const SaveNotePayload& note : {SaveNotePayload{"c1", "line\nline", 7, 3},
                                        SaveNotePayload{"c1", "", std::nullopt, std::nullopt},
                                        SaveNotePayload{"c1", "x", std::numeric_limits<std::int64_t>::min(), 0}}) {
        EXPECT_EQ(read_save_note_payload(
                      save_note_payload(*note.card_id, *note.content, note.note_rowid, note.issue_number)),
                  note);
    }
}

TEST_F(Flusher, GivesUpAfterTheFifteenthFailure) {
    gh_.answer("issue-edit-body", 1, "", "boom");
    queue("c", "UpdateCardBody", R"({"body":"b","issue_number":9})");
    // Brings the count to 14 without running passes. The attempts are dated 0, so at 10'000 the
    // longest wait of 900 seconds is over and the edit is due for its last try.
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(store_->record_pending_edit_attempt(queued()[0].id, "0").has_value());
    ASSERT_EQ(queued()[0].retry_count, 14);

    ASSERT_TRUE(flusher_->flush_once(10'000).has_value());
    EXPECT_EQ(gh_.calls().size(), 1u);
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].retry_count, 15);

    // So much time has passed that no back-off could hold the edit back; only its count of 15 can.
    // It is reported as skipped, not failed.
    const auto report = flusher_->flush_once(1'000'000);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->skipped, 1);
    EXPECT_EQ(gh_.calls().size(), 1u) << "an abandoned edit is never tried again";
    EXPECT_EQ(queued().size(), 1u) << "and stays in the table";
}

// The older body failed at 999999 and is not due until 1000119, so at 1'000'000 only the new one
// may be pushed. Were the old row merely left waiting, a later pass would put the old text back
// over the new. Superseding goes by card, so bob's edit is untouched.
TEST_F(Flusher, ANewerBodyOrTitleSupersedesAnOlderOne) {
    gh_.answer("issue-edit-body", 0);
    queue("alice", "UpdateCardBody", R"({"body":"old","issue_number":42})");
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

TEST_F(Flusher, SaveNoteFindsTheIssueAndMarksExactlyItsNote) {
    save_card("alice", 42);
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "first"}).has_value());
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-02", "second"}).has_value());
    // The payload below pairs `notes[0]` with the text "first", so this relies on the list giving
    // the notes in the order they were added.
    const auto notes = unsynced("alice");
    ASSERT_EQ(notes.size(), 2u);
    gh_.answer("issue-comment", 0);

    // Queued before the card had its issue: no issue number in the payload.
    queue("alice", "SaveNote", save_note_payload("alice", "first", notes[0].rowid, std::nullopt));
    ASSERT_TRUE(flusher_->flush_once(1'800'000'000).has_value());

    EXPECT_EQ(gh_.arg_lists(), (std::vector<std::vector<std::string>>{
                                    {"issue", "comment", "42", "--repo", repo, "--body-file", "<body-file>"}}));
    EXPECT_EQ(gh_.calls()[0].body, note_comment_body("first"));
    const auto left = unsynced("alice");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rowid, notes[1].rowid) << "only the posted note is marked";
    EXPECT_TRUE(queued().empty());
}

TEST_F(Flusher, SaveNoteOfAnAlreadyPostedNoteIsDroppedWithoutAComment) {
    save_card("alice", 42);
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "first"}).has_value());
    const auto rowid = unsynced("alice").at(0).rowid;
    ASSERT_TRUE(store_->mark_note_synced(rowid, "2026-01-01").has_value());
    // The payload is complete and names issue 42, so nothing but the note's synced mark can keep
    // the comment from being posted. The row then leaves the queue without counting as flushed.
    queue("alice", "SaveNote", save_note_payload("alice", "first", rowid, 42));

    const auto report = flusher_->flush_once(1'800'000'000);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->flushed, 0);
    EXPECT_TRUE(gh_.calls().empty()) << "a note is never posted twice";
    EXPECT_TRUE(queued().empty());
}

// Note and queue row have to stay together. If the note were marked after a failed post, the next
// pass would take the edit for one already posted and drop it, and the comment would be lost.
TEST_F(Flusher, AFailedCommentKeepsTheNoteUnsyncedAndQueued) {
    save_card("alice", 42);
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "first"}).has_value());
    const auto rowid = unsynced("alice").at(0).rowid;
    gh_.answer("issue-comment", 1, "", "HTTP 401: Bad credentials");
    queue("alice", "SaveNote", save_note_payload("alice", "first", rowid, 42));

    const auto report = flusher_->flush_once(1'800'000'000);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->failed, 1);
    EXPECT_EQ(unsynced("alice").size(), 1u);
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].retry_count, 1);
}

}  // namespace
}  // namespace parvelo
