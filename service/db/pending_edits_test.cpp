// The pending-edit queue and its time texts.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "service/db/sqlite_store.h"
#include "service/db/tests/store_fixture.h"

namespace parvelo {
namespace {

using testing::StoreTest;

// One input in Unix seconds and the exact text expected for it.
struct TimeCase {
    std::int64_t unix_seconds;
    const char* text;
};

class UtcTimestampTest : public ::testing::TestWithParam<TimeCase> {};

// Compared as whole texts, so zero padding, the "T" and the final "Z" are checked along with the
// date.
TEST_P(UtcTimestampTest, FormatsUtcCalendarTime) {
    EXPECT_EQ(format_utc_timestamp(GetParam().unix_seconds), GetParam().text);
}

// Times before 1970 are held at the epoch. The pairs one second apart straddle month ends: 2000
// has a 29 February because 400 divides it, while 2100 goes from 28 February straight to 1 March.
// The last case shows the year growing to five digits, from where text order no longer follows
// time order.
INSTANTIATE_TEST_SUITE_P(Cases, UtcTimestampTest,
                         ::testing::Values(TimeCase{0, "1970-01-01T00:00:00Z"},
                                           TimeCase{-1, "1970-01-01T00:00:00Z"},  // clock before 1970
                                           TimeCase{-86400 * 400, "1970-01-01T00:00:00Z"},
                                           TimeCase{1709251199, "2024-02-29T23:59:59Z"},
                                           TimeCase{1709251200, "2024-03-01T00:00:00Z"},
                                           TimeCase{951868799, "2000-02-29T23:59:59Z"},
                                           TimeCase{4107542399, "2100-02-28T23:59:59Z"},  // not a leap year
                                           TimeCase{4107542400, "2100-03-01T00:00:00Z"},
                                           TimeCase{1772874300, "2026-03-07T09:05:00Z"},
                                           TimeCase{1767225599, "2025-12-31T23:59:59Z"},
                                           TimeCase{253402300799, "9999-12-31T23:59:59Z"},
                                           TimeCase{253402300800, "10000-01-01T00:00:00Z"}));

class PendingEditTest : public StoreTest {
protected:
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed read is
    // reported and yields an empty list, so callers check the size or use at() before relying on
    // an element.
    std::vector<PendingEdit> list() {
        auto edits = store_->list_pending_edits();
        EXPECT_TRUE(edits) << edits.error().debug_text();
        return edits ? *edits : std::vector<PendingEdit>{};
    }
};

TEST_F(PendingEditTest, QueuedEditReadsBackWithNowAndNoAttempts) {
    // Taken on both sides of the call, so the creation time can be bounded without a fake clock.
    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "ada", "UpdateCardBody", R"({"k":"v"})"));
    const auto after = std::chrono::system_clock::now();

    const auto edits = list();
    ASSERT_EQ(edits.size(), 1u);
    const PendingEdit& edit = edits[0];
    EXPECT_GT(edit.id, 0);
    EXPECT_EQ(edit.entity_type, "card");
    EXPECT_EQ(edit.entity_id, "ada");
    EXPECT_EQ(edit.edit_type, "UpdateCardBody");
    EXPECT_EQ(edit.payload, R"({"k":"v"})");
    EXPECT_EQ(edit.retry_count, 0);
    EXPECT_EQ(edit.last_attempted_at, std::nullopt);
    EXPECT_TRUE(std::regex_match(edit.created_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << edit.created_at;
    // Drops the fraction, as created_at holds whole seconds. With a start at 10.9 s and the edit
    // stamped 10, an untruncated bound would fail the test.
    auto seconds = [](auto t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    // Comparing texts is enough here: the format has fixed width and runs from year down to
    // second, so text order is time order.
    EXPECT_GE(edit.created_at, format_utc_timestamp(seconds(before)));
    EXPECT_LE(edit.created_at, format_utc_timestamp(seconds(after)));
}

TEST_F(PendingEditTest, AttemptsCountUpAndKeepTheLastTime) {
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "ada", "SaveNote", "{}"));
    // at() throws on an empty list and so fails the test, where [0] would be undefined behaviour.
    const std::int64_t id = list().at(0).id;
    // The caller supplies the time as text. Two attempts 60 seconds apart must give a count of 2
    // and keep the later text.
    ASSERT_TRUE(store_->record_pending_edit_attempt(id, "1767225600"));
    ASSERT_TRUE(store_->record_pending_edit_attempt(id, "1767225660"));
    const auto edits = list();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].retry_count, 2);
    EXPECT_EQ(edits[0].last_attempted_at, "1767225660");
    // Recording an attempt on an unknown id succeeds and changes nothing, as the comparison with
    // the earlier list shows.
    EXPECT_TRUE(store_->record_pending_edit_attempt(id + 100, "0"));  // no such edit
    EXPECT_EQ(list(), edits);
}

// The badge counts what waits, whatever its state: a fresh edit, one that
// failed and waits for its retry, one given up after fifteen failures.
TEST_F(PendingEditTest, CountIsEveryQueuedEditUntilItIsRemoved) {
    // A failed count is reported and becomes -1, which no expected count can equal.
    auto count = [this] {
        auto counted = store_->count_pending_edits();
        EXPECT_TRUE(counted) << counted.error().debug_text();
        return counted ? *counted : -1;
    };
    EXPECT_EQ(count(), 0);
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "ada", "SaveNote", "{}"));
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "ada", "UpdateCardBody", "{}"));
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "bea", "UpdateCardTitle", "{}"));
    // Index 0 is ada's note, 1 her body edit and 2 bea's title edit. The ids from this snapshot
    // are used below, after the queue has changed.
    const auto edits = list();
    ASSERT_TRUE(store_->record_pending_edit_attempt(edits.at(1).id, "1767225600"));
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(store_->record_pending_edit_attempt(edits.at(2).id, "1767225600"));
    EXPECT_EQ(count(), 3);
    // Removes ada's body edit, which has one attempt, and queues a new one: 3 - 1 + 1 leaves the
    // count at 3.
    ASSERT_TRUE(store_->replace_pending_edit("card", "ada", "UpdateCardBody", "{}"));
    EXPECT_EQ(count(), 3);
    // The note was untouched by the replacement, which was for another edit type, so its old id
    // still finds it.
    ASSERT_TRUE(store_->delete_pending_edit(edits.at(0).id));
    EXPECT_EQ(count(), 2);
}

// An id held from an earlier list must never come to mean another edit. A plain SQLite rowid is
// chosen as the highest present plus one, so deleting the highest row would let the next insert
// take its id.
TEST_F(PendingEditTest, DeletedIdsAreNeverGivenOutAgain) {
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "a", "SaveNote", "{}"));
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "b", "SaveNote", "{}"));
    const auto before = list();
    const std::int64_t highest = std::max(before[0].id, before[1].id);
    ASSERT_TRUE(store_->delete_pending_edit(highest));
    // Deleting an id that is not there counts as success.
    ASSERT_TRUE(store_->delete_pending_edit(highest + 50));  // no such edit
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "c", "SaveNote", "{}"));
    const auto after = list();
    ASSERT_EQ(after.size(), 2u);
    for (const auto& edit : after) {
        if (edit.entity_id == "c") {
            // Strictly greater: an equal id would be the deleted one given out again.
            EXPECT_GT(edit.id, highest);
        }
    }
}

TEST_F(PendingEditTest, OldestFirstByCreationTimeThenQueueOrder) {
    for (const char* id : {"first", "second", "third", "fourth"}) {
        ASSERT_TRUE(store_->enqueue_pending_edit("card", id, "UpdateCardBody", "{}"));
    }
    // Queued on different days, in an order unlike their ids; two in the same second.
    auto db = raw();
    // The times are set by SQL because edits queued within one test would mostly share a second,
    // and then creation time could not be told from queue order.
    db.exec("UPDATE pending_edits SET created_at = '2026-01-03T00:00:00Z' WHERE entity_id = 'first'");
    db.exec("UPDATE pending_edits SET created_at = '2025-12-31T23:59:59Z' WHERE entity_id = 'second'");
    db.exec("UPDATE pending_edits SET created_at = '2026-01-02T10:00:00Z' WHERE entity_id IN ('third', 'fourth')");

    std::vector<std::string> order;
    for (const auto& edit : list()) order.push_back(edit.entity_id);
    // "second" is from December and comes first although its id is higher than that of "first".
    // "third" and "fourth" share a time and keep their queue order; "first" has the latest date
    // and goes last.
    EXPECT_EQ(order, (std::vector<std::string>{"second", "third", "fourth", "first"}));
}

// Five edits are queued and two match on entity type, entity id and edit type. Each of the other
// three differs from the replaced ones in exactly one of these.
TEST_F(PendingEditTest, ReplacingRemovesOnlyEditsOfTheSameEntityAndType) {
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "ada", "UpdateCardBody", "old 1"));
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "ada", "UpdateCardBody", "old 2"));
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "ada", "UpdateCardTitle", "title"));
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "bob", "UpdateCardBody", "bob body"));
    ASSERT_TRUE(store_->enqueue_pending_edit("product", "ada", "UpdateCardBody", "other entity type"));
    // The highest id so far, to show that the replacement is a new row and not an old one
    // rewritten.
    std::int64_t highest = 0;
    for (const auto& edit : list()) highest = std::max(highest, edit.id);

    // On success the result holds the id of the newly queued edit.
    auto replaced = store_->replace_pending_edit("card", "ada", "UpdateCardBody", "new");
    ASSERT_TRUE(replaced) << replaced.error().debug_text();
    EXPECT_GT(*replaced, highest);

    std::vector<std::pair<std::int64_t, std::string>> left;
    for (const auto& edit : list()) left.emplace_back(edit.id, edit.payload);
    // Five minus the two old bodies plus the new one.
    ASSERT_EQ(left.size(), 4u);
    // The replacement goes to the end of the queue; it does not inherit the place of the edits it
    // removed.
    EXPECT_EQ(left.back(), std::make_pair(*replaced, std::string("new")));
    std::vector<std::string> payloads;
    for (const auto& [id, payload] : left) payloads.push_back(payload);
    EXPECT_EQ(payloads, (std::vector<std::string>{"title", "bob body", "other entity type", "new"}));
    EXPECT_EQ(list().back().retry_count, 0);

    // With nothing to replace the call simply queues the edit, taking the list from four to five.
    auto first = store_->replace_pending_edit("card", "cy", "UpdateCardTitle", "first of its kind");
    ASSERT_TRUE(first);
    EXPECT_EQ(list().size(), 5u);
}

TEST_F(PendingEditTest, FailedReplacementKeepsTheOlderEdit) {
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "ada", "UpdateCardBody", "old"));
    const auto before = list();
    // The insert is refused after the delete ran; the delete must be undone with it.
    auto refused = store_->replace_pending_edit("card", "ada", "UpdateCardBody", std::string("\xed\xa0\x80"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, StoreErrorKind::InvalidUtf8);
    // Whole records are compared, so the old edit must still have its id, creation time and
    // attempt count. Queueing its payload again would not pass.
    EXPECT_EQ(list(), before);
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. The update is SQL that spoils one stored row.
struct BadEditCase {
    const char* name;
    const char* update;
    StoreErrorKind kind;
};

// The parameter interface is added beside the store fixture, since TestWithParam would bring in a
// second gtest base class.
class BadStoredEditTest : public StoreTest, public ::testing::WithParamInterface<BadEditCase> {};

// One row of two is spoiled, yet no partial list comes back: a reader gets the error instead of a
// queue that silently lacks an edit.
TEST_P(BadStoredEditTest, FailsTheWholeList) {
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "a", "SaveNote", "{}"));
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "b", "SaveNote", "{}"));
    raw().exec(GetParam().update);
    auto edits = store_->list_pending_edits();
    ASSERT_FALSE(edits);
    EXPECT_EQ(edits.error().kind, GetParam().kind) << edits.error().debug_text();
}

// 3000000000 is a valid SQLite integer but exceeds the 32-bit maximum of 2147483647, so it is a
// range error. 'many' does not look like a number and stays text, and a blob literal stays a blob,
// so both are type errors. The spoiled row is the second in two cases and the first in the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadStoredEditTest,
    ::testing::Values(
        BadEditCase{"retry_count_beyond_32_bits",
                    "UPDATE pending_edits SET retry_count = 3000000000 WHERE entity_id = 'b'",
                    StoreErrorKind::IntegerOutOfRange},
        BadEditCase{"retry_count_text", "UPDATE pending_edits SET retry_count = 'many' WHERE entity_id = 'b'",
                    StoreErrorKind::ColumnType},
        BadEditCase{"blob_payload", "UPDATE pending_edits SET payload = X'7B7D' WHERE entity_id = 'a'",
                    StoreErrorKind::ColumnType}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PendingEditTest, TextsAreStoredUnchangedAndBadTextIsRefused) {
    // Quotes and SQL-looking text are values, never SQL.
    const std::string payload = R"({"body":"x'); DROP TABLE cards; --"})";
    // The entity id carries a quote as well, so the check covers more than the payload.
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "o'neil", "SaveNote", payload));
    auto edits = list();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].payload, payload);
    EXPECT_EQ(edits[0].entity_id, "o'neil");

    auto refused = store_->enqueue_pending_edit("card", "x", "SaveNote", std::string("\xed\xa0\x80"));  // a surrogate
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, StoreErrorKind::InvalidUtf8);
    // The payload is the fourth argument of the call, and the error text names the parameter at
    // fault as ?4.
    EXPECT_NE(refused.error().display_text().find("?4"), std::string::npos) << refused.error().display_text();
    // The refused edit left no row behind; only the first one is queued.
    EXPECT_EQ(list().size(), 1u);
}

}  // namespace
}  // namespace parvelo
