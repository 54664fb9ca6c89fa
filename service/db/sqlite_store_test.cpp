// Cards and notes: the upsert rules, the note identity rules and bad stored values.
#include "service/db/sqlite_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <tuple>
#include <vector>

#include "service/db/tests/store_fixture.h"

namespace parvelo {
namespace {

using testing::make_card;
using testing::RawDb;
using testing::StoreTest;

// Builds the card most tests start from. recipient_id stays null because the store refuses a
// recipient that is not stored, and github_issue_number is not set because the save does not write
// it. The three names and two notes also feed the row counts further down: storing such a card new
// changes 1 + 3 + 2 = 6 rows, so adding a name or note here changes those expected numbers.
Card full_card(const std::string& id) {
    Card card;
    card.card_id = id;
    card.recipient_id = std::nullopt;
    card.shopify_order_id = "5001";
    card.shopify_customer_id = "77";
    card.recipient_name = "Ada Lovelace";
    card.email = "ada@example.com";
    card.shipment_status = "In Transit";
    card.shipment_status_date = "2026-03-01";
    card.partial_data = true;
    card.is_unassigned = false;
    card.unassigned_customer_name = "Ada L";
    card.last_updated_at = 1767225600;
    card.product_refs_json = R"([{"product_id":"p1","serial_id":null}])";
    card.product_names = {"Lens", "Frame", "Case"};
    // Stored note order is part of the comparison when cards are compared whole. The second text
    // has characters of more than one byte, so a round trip also shows that valid non-ASCII text
    // passes the UTF-8 check unchanged.
    card.notes = {{"2026-03-01", "shipped"}, {"2026-03-02", "ümlaut ✓"}};
    return card;
}

class CardTest : public StoreTest {};

TEST_F(CardTest, NewDatabaseHasNoCards) {
    auto cards = store_->load_cards();
    // The streamed part runs only when the assertion fails, so error() is not called on a result
    // that holds a value.
    ASSERT_TRUE(cards) << cards.error().debug_text();
    EXPECT_TRUE(cards->empty());
}

TEST_F(CardTest, CardsRoundTripWithEveryFieldPresentOrAbsent) {
    const Card full = full_card("full");
    const Card bare = make_card("bare");
    // Saved in the opposite of id order, so the indexes below hold only if the read sorts by id
    // and does not return the cards as they were inserted.
    ASSERT_TRUE(store_->save_card(full));
    ASSERT_TRUE(store_->save_card(bare));

    auto cards = store_->load_cards();
    ASSERT_TRUE(cards) << cards.error().debug_text();
    ASSERT_EQ(cards->size(), 2u);
    EXPECT_EQ((*cards)[0], bare);  // "bare" < "full"
    EXPECT_EQ((*cards)[1], full);
}

// The read that hands cards over one at a time joins each card with its own
// names and notes: cards with none sit between cards with some, and card ids
// in byte order ("Z" before "a") are where a join by another order would
// give a card its neighbour's names.
TEST_F(CardTest, CardsReadOneAtATimeAreTheCardsReadWhole) {
    Card middle = full_card("a-middle");
    middle.product_names = {"Strap"};
    middle.notes = {{"2026-04-01", "middle note"}};
    Card last = full_card("c-last");
    last.shopify_order_id = "5002";
    last.notes = {{"2026-05-01", "last note"}};
    middle.shopify_order_id = "5003";
    // Already in byte order, since 'Z' is 0x5A and 'a' is 0x61: Z-first, Z-second, a-middle,
    // b-bare, c-last. That puts a-middle at index 2, between two cards saved without names or
    // notes.
    for (const Card& card : {full_card("Z-first"), make_card("Z-second"), middle, make_card("b-bare"), last}) {
        ASSERT_TRUE(store_->save_card(card));
    }
    auto whole = store_->load_cards();
    ASSERT_TRUE(whole) << whole.error().debug_text();
    std::size_t counted = 0;
    std::vector<Card> visited;
    // The first callback gets the number of cards and the second takes over each card as an
    // rvalue, which is why it can be moved into the vector. Comparing the vector with load_cards
    // ties the two read paths together: a change to the order or the joins of one has to be made
    // in the other.
    auto read = store_->for_each_card([&](std::size_t count) { counted = count; },
                                      [&](Card&& card) { visited.push_back(std::move(card)); });
    ASSERT_TRUE(read) << read.error().debug_text();
    EXPECT_EQ(counted, 5u);
    ASSERT_EQ(visited.size(), 5u);
    EXPECT_EQ(visited, *whole);
    EXPECT_EQ(visited[2].card_id, "a-middle");
    EXPECT_EQ(visited[2].product_names, std::vector<std::string>{"Strap"});
}

TEST_F(CardTest, SavingTwiceKeepsOneRowAndTheNoteRows) {
    const Card card = full_card("c1");
    ASSERT_TRUE(store_->save_card(card));
    auto db = raw();
    // synced_at is set from outside because a save does not set it. Were the second save to delete
    // and reinsert the notes, the mark would be lost and the ids would change, and the comparison
    // of id and synced_at below would show either.
    db.exec("UPDATE notes SET synced_at = '2026-03-03'");
    const auto notes_before = db.rows("SELECT id, note_date, content, synced_at FROM notes ORDER BY id");
    // The name rows are compared by id too: equal names under new ids would mean that the save
    // rewrote rows that had not changed.
    const auto name_ids_before = db.rows("SELECT id FROM card_product_names ORDER BY id");

    ASSERT_TRUE(store_->save_card(card));

    EXPECT_EQ(db.value("SELECT COUNT(*) FROM cards"), "1");
    EXPECT_EQ(db.rows("SELECT id, note_date, content, synced_at FROM notes ORDER BY id"), notes_before);
    EXPECT_EQ(db.rows("SELECT id FROM card_product_names ORDER BY id"), name_ids_before);
    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->at(0).product_names, card.product_names);
}

struct NoteCase {
    const char* name;
    std::vector<Note> stored;      // saved first, then all marked synced
    std::vector<Note> extra;       // added with insert_note after the first save (unsynced)
    std::vector<Note> saved;       // the card's notes on the second save
    // Expected rows after the second save, by id: date, content, synced ("1" kept, "0" new/NULL).
    std::vector<std::vector<std::string>> rows;
};

// Each case runs through save_card and through a batch large enough that the
// store reads the child tables whole instead of per card.
class NoteRulesTest : public StoreTest, public ::testing::WithParamInterface<std::tuple<NoteCase, bool>> {
protected:
    // Stores the card in the way the bool parameter picks. The test calls it twice, so in batch
    // form the twenty other cards are new the first time and unchanged the second. ASSERT_TRUE
    // ends only this helper on a failure, not the test that called it.
    void save(const Card& card) {
        if (!std::get<1>(GetParam())) {
            ASSERT_TRUE(store_->save_card(card));
            return;
        }
        std::vector<Card> batch;
        for (int i = 0; i < 20; ++i) {
            Card other = make_card("other-" + std::to_string(i));
            other.notes = {{"d1", "a"}};
            other.product_names = {"x"};
            batch.push_back(other);
        }
        // Puts the card at index 10 of 21, with ten other cards before and after it, so its notes
        // have to be told apart from those of neighbours on both sides.
        batch.insert(batch.begin() + 10, card);
        auto failures = store_->save_cards(batch);
        ASSERT_TRUE(failures);
        EXPECT_TRUE(failures->empty());
    }
};

// Runs the steps in a fixed order: save the stored notes, mark them synced, add the extra ones
// unsynced, then save the card again. The mark has to come before the extra inserts, because it is
// what tells rows that survived from the first save apart from rows added later.
TEST_P(NoteRulesTest, SaveCardKeepsListedNotesAndReplacesTheRest) {
    const NoteCase& c = std::get<0>(GetParam());
    Card card = make_card("c1");
    card.notes = c.stored;
    save(card);
    auto db = raw();
    db.exec("UPDATE notes SET synced_at = 'S'");
    for (const auto& note : c.extra) ASSERT_TRUE(store_->insert_note("c1", note));

    card.notes = c.saved;
    save(card);

    // Rows are read by id, so kept rows come before rows the second save inserted. The CASE turns
    // the mark into "1" or "0": a note deleted and inserted again would show "0" even though its
    // date and text are the same.
    const auto rows = db.rows(
        "SELECT note_date, content, CASE WHEN synced_at IS NULL THEN '0' ELSE '1' END FROM notes "
        "WHERE card_id = 'c1' ORDER BY id");
    EXPECT_EQ(rows, c.rows);
    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    std::vector<std::vector<std::string>> loaded;
    // In batch form twenty more cards are stored, so c1 is looked up by id and not by position.
    for (const auto& stored : *cards) {
        if (stored.card_id != "c1") continue;
        for (const auto& note : stored.notes) loaded.push_back({note.note_date, note.content});
    }
    std::vector<std::vector<std::string>> expected;
    // Drops the synced column, because a loaded Note is compared here by date and content alone.
    for (const auto& row : c.rows) expected.push_back({row[0], row[1]});
    EXPECT_EQ(loaded, expected);
}

// A note is identified by its date and content together. A listed pair keeps its stored rows,
// however many there are; an unlisted pair loses them all; a pair not stored is inserted once per
// listing. For example, with (d1, a) stored, synced, and added again by insert_note, a save
// listing it once leaves two rows, marked 1 and 0. Changing b to b2 removes b and inserts b2
// without a mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteRulesTest,
    ::testing::Combine(::testing::Values(
        NoteCase{"unchanged_notes_keep_rows",
                 {{"d1", "a"}, {"d2", "b"}}, {}, {{"d1", "a"}, {"d2", "b"}},
                 {{"d1", "a", "1"}, {"d2", "b", "1"}}},
        NoteCase{"changed_text_is_new_unsynced_row",
                 {{"d1", "a"}, {"d2", "b"}}, {}, {{"d1", "a"}, {"d2", "b2"}},
                 {{"d1", "a", "1"}, {"d2", "b2", "0"}}},
        NoteCase{"changed_date_is_new_unsynced_row",
                 {{"d1", "a"}}, {}, {{"d9", "a"}},
                 {{"d9", "a", "0"}}},
        NoteCase{"empty_list_deletes_all", {{"d1", "a"}, {"d2", "b"}}, {}, {}, {}},
        NoteCase{"pair_listed_twice_not_stored_is_inserted_twice",
                 {}, {}, {{"d1", "a"}, {"d1", "a"}},
                 {{"d1", "a", "0"}, {"d1", "a", "0"}}},
        NoteCase{"pair_stored_twice_listed_once_keeps_both",
                 {{"d1", "a"}}, {{"d1", "a"}}, {{"d1", "a"}},
                 {{"d1", "a", "1"}, {"d1", "a", "0"}}},
        NoteCase{"unlisted_pair_stored_twice_goes_entirely",
                 {{"d1", "a"}, {"d2", "b"}}, {{"d1", "a"}}, {{"d2", "b"}},
                 {{"d2", "b", "1"}}},
        NoteCase{"note_added_outside_save_is_dropped_when_unlisted",
                 {{"d1", "a"}}, {{"d3", "c"}}, {{"d1", "a"}},
                 {{"d1", "a", "1"}}}),
        ::testing::Bool()),
    [](const auto& test) {
        // The suffix keeps the two runs of a case apart, as in unchanged_notes_keep_rows_single
        // and unchanged_notes_keep_rows_batch; test names within a suite have to be unique.
        return std::string(std::get<0>(test.param).name) + (std::get<1>(test.param) ? "_batch" : "_single");
    });

TEST_F(CardTest, EmptyProductNamesDeleteStoredNames) {
    Card card = full_card("c1");
    ASSERT_TRUE(store_->save_card(card));
    // An empty list is a value to store, not a request to leave the names alone, so the three
    // names saved before have to go.
    card.product_names.clear();
    ASSERT_TRUE(store_->save_card(card));
    EXPECT_EQ(raw().value("SELECT COUNT(*) FROM card_product_names"), "0");
}

TEST_F(CardTest, IssueNumberIsWrittenOnlyBySetCardIssueNumber) {
    Card card = full_card("c1");
    card.github_issue_number = 99;  // ignored by save_card
    ASSERT_TRUE(store_->save_card(card));
    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->at(0).github_issue_number, std::nullopt);

    ASSERT_TRUE(store_->set_card_issue_number("c1", 42));
    // The card now carries no number while the database holds 42. A save that wrote the field
    // would clear it, and a writer holding an older copy of the card would then wipe the number.
    card.github_issue_number = std::nullopt;
    ASSERT_TRUE(store_->save_card(card));
    cards = store_->load_cards();
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->at(0).github_issue_number, 42);

    // Setting a number on an id that is not stored succeeds and creates no card; the reload below
    // has to equal the earlier one in full.
    ASSERT_TRUE(store_->set_card_issue_number("not-stored", 7));
    auto again = store_->load_cards();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *cards);
}

TEST_F(CardTest, UnknownRecipientIsRefusedAndNothingIsStored) {
    Card card = full_card("c1");
    card.recipient_id = "nobody";
    auto saved = store_->save_card(card);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, StoreErrorKind::Database);
    // SQLite reports a primary code and an extended one that holds the primary in its low byte:
    // SQLITE_CONSTRAINT is 19 and the foreign key form is 19 + 3 * 256 = 787. The store keeps
    // both, so a caller can test for the broad class or for the exact rule.
    EXPECT_EQ(saved.error().code, SQLITE_CONSTRAINT);
    EXPECT_EQ(saved.error().extended_code, SQLITE_CONSTRAINT_FOREIGNKEY);
    // The display text is the bare SQLite message, while the debug text also has the name of the
    // code. The two are checked apart because the code name is not part of what display_text
    // returns.
    EXPECT_EQ(saved.error().display_text(), "FOREIGN KEY constraint failed");
    EXPECT_NE(saved.error().debug_text().find("SQLITE_CONSTRAINT"), std::string::npos);
    EXPECT_NE(saved.error().debug_text().find("FOREIGN KEY constraint failed"), std::string::npos);
    auto db = raw();
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM cards"), "0");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM card_product_names"), "0");

    // The same card is accepted once its recipient exists, which shows that the refusal came from
    // the reference and not from another field. Clearing the recipient works as well, since SQL
    // does not check a null foreign key.
    ASSERT_TRUE(store_->upsert_recipient(Recipient{.recipient_id = "nobody"}));
    EXPECT_TRUE(store_->save_card(card));
    card.recipient_id.reset();
    EXPECT_TRUE(store_->save_card(card));
}

TEST_F(CardTest, FailedSaveLeavesTheStoredCardWhole) {
    const Card before = full_card("c1");
    ASSERT_TRUE(store_->save_card(before));

    // The new names are written before the bad note is reached; the failure must
    // not leave the card with its names replaced or deleted.
    Card broken = before;
    broken.product_names = {"Other"};
    // The byte 0xFF cannot occur in UTF-8. The space after it matters to the compiler: a hex
    // escape takes in every hex digit that follows, so without the space the b of "byte" would
    // become part of the escape.
    broken.notes.push_back({"2026-04-01", std::string("bad \xff byte")});
    auto saved = store_->save_card(broken);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, StoreErrorKind::InvalidUtf8);

    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 1u);
    EXPECT_EQ(cards->at(0), before);
}

TEST_F(CardTest, NullRefsReadAsEmptyArrayAndAnyNonZeroFlagIsTrue) {
    ASSERT_TRUE(store_->save_card(make_card("c1")));
    // Values written through the raw connection stand for rows made by another program. The null
    // reference list reads as "[]", so users of the field get a JSON array in this case as well,
    // and both 5 and -1 read as true because the test is for non-zero.
    raw().exec("UPDATE cards SET product_refs_json = NULL, partial_data = 5, is_unassigned = -1");
    auto cards = store_->load_cards();
    ASSERT_TRUE(cards) << cards.error().debug_text();
    EXPECT_EQ(cards->at(0).product_refs_json, "[]");
    EXPECT_TRUE(cards->at(0).partial_data);
    EXPECT_TRUE(cards->at(0).is_unassigned);
}

TEST_F(CardTest, CardsAreOrderedByteWise) {
    // The bytes are 0x42 for B, 0x61 for a and 0x62 for b, so B comes first. A collation that
    // ignores case would give a different order and break the read that joins cards with their
    // child rows by id.
    for (const char* id : {"b", "a", "B"}) ASSERT_TRUE(store_->save_card(make_card(id)));
    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    std::vector<std::string> ids;
    for (const auto& card : *cards) ids.push_back(card.card_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "a", "b"}));
}

TEST_F(CardTest, ChildRowsJoinTheirOwnCards) {
    Card a = make_card("a");
    a.product_names = {"z-last", "a-first"};  // position order, not name order
    // The dates run backwards on purpose: a card's notes come back in the order they were stored,
    // not by date. list_unsynced_notes is the call that sorts by date.
    a.notes = {{"2", "second"}, {"1", "first"}};
    Card b = make_card("b");
    b.product_names = {"only"};
    // Saving b before a gives b's child rows the lower row ids although a is read first, so a join
    // that walked the child rows in id order would mix the two cards.
    ASSERT_TRUE(store_->save_card(b));
    ASSERT_TRUE(store_->save_card(a));
    ASSERT_TRUE(store_->save_card(make_card("c")));
    // A stray row of a card that is not stored (written by another writer) is not returned.
    raw().exec("INSERT INTO notes (card_id, note_date, content) VALUES ('ghost', 'd', 'x')");

    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 3u);
    EXPECT_EQ(cards->at(0), a);
    EXPECT_EQ(cards->at(1), b);
    EXPECT_TRUE(cards->at(2).product_names.empty());
    EXPECT_TRUE(cards->at(2).notes.empty());
}

// Another writer may add a card's names in any order of rows: each read
// gives them in position order, and a stray name of a card not stored
// reaches no card.
TEST_F(CardTest, NamesAddedOutOfPositionOrderReadInPositionOrder) {
    ASSERT_TRUE(store_->save_card(make_card("a")));
    ASSERT_TRUE(store_->save_card(make_card("b")));
    // Card a gets positions 2, 0 and 1 with rows of b and ghost in between. SQLite switches
    // foreign key checks on per connection, so the ghost row depends on raw() not having them on;
    // the store itself refuses a child row of an unknown card.
    raw().exec("INSERT INTO card_product_names (card_id, position, name) VALUES "
               "('a', 2, 'third'), ('b', 0, 'b-only'), ('a', 0, 'first'), ('ghost', 0, 'x'), ('a', 1, 'second')");
    const std::vector<std::string> a_names{"first", "second", "third"};

    auto whole = store_->load_cards();
    ASSERT_TRUE(whole) << whole.error().debug_text();
    ASSERT_EQ(whole->size(), 2u);
    EXPECT_EQ(whole->at(0).product_names, a_names);
    EXPECT_EQ(whole->at(1).product_names, std::vector<std::string>{"b-only"});
    std::vector<Card> visited;
    auto read = store_->for_each_card([](std::size_t) {}, [&](Card&& card) { visited.push_back(std::move(card)); });
    ASSERT_TRUE(read) << read.error().debug_text();
    EXPECT_EQ(visited, *whole);
    auto one = store_->load_card("a");
    // There are two levels here: the outer result tells whether the read worked, the inner
    // optional whether the card exists. Both have to be tested before the card is used.
    ASSERT_TRUE(one && one->has_value());
    EXPECT_EQ((*one)->product_names, a_names);
}

TEST_F(CardTest, OneCardReadsAsInTheWholeListAndAnUnknownOneAsNone) {
    Card a = make_card("a");
    a.product_names = {"z-last", "a-first"};
    a.notes = {{"2", "second"}, {"1", "first"}};
    Card b = make_card("b");
    b.product_names = {"only"};
    b.notes = {{"3", "b's"}};
    ASSERT_TRUE(store_->save_card(b));
    ASSERT_TRUE(store_->save_card(a));
    // Set apart from the save because a save ignores the number. With it stored, the comparison
    // below also covers that load_card reads this column.
    ASSERT_TRUE(store_->set_card_issue_number("a", 12));

    auto all = store_->load_cards();
    ASSERT_TRUE(all);
    for (const auto& stored : *all) {
        auto one = store_->load_card(stored.card_id);
        ASSERT_TRUE(one);
        ASSERT_TRUE(one->has_value()) << stored.card_id;
        // The first star opens the result and the second the optional, which gives the card
        // itself.
        EXPECT_EQ(**one, stored);
    }
    auto none = store_->load_card("nobody");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

// One update run on the stored cards a and b, and the kind of error the read then has to give.
struct BadValueCase {
    const char* name;
    const char* update;
    StoreErrorKind kind;
};

class BadStoredCardValueTest : public StoreTest, public ::testing::WithParamInterface<BadValueCase> {};

// One bad value fails the read as a whole: the good card is not returned and the bad one is not
// skipped or patched. A caller therefore cannot mistake a partial list for the full set of cards.
TEST_P(BadStoredCardValueTest, FailsTheWholeRead) {
    ASSERT_TRUE(store_->save_card(full_card("a")));
    ASSERT_TRUE(store_->save_card(full_card("b")));
    raw().exec(GetParam().update);
    auto cards = store_->load_cards();
    ASSERT_FALSE(cards);
    EXPECT_EQ(cards.error().kind, GetParam().kind) << cards.error().debug_text();
    EXPECT_FALSE(cards.error().display_text().empty());
}

// SQLite columns do not enforce their declared type, so a word stays text in an integer column,
// 1.5 stays a real, and a cast to TEXT does not check the bytes. The store has to check type,
// range and encoding as it reads. 5000000000 is a proper integer for SQLite but is beyond the
// 32-bit maximum of 2147483647, so it counts as out of range and not as a wrong type.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadStoredCardValueTest,
    ::testing::Values(
        BadValueCase{"text_in_flag", "UPDATE cards SET partial_data = 'yes' WHERE card_id = 'b'",
                     StoreErrorKind::ColumnType},
        BadValueCase{"flag_beyond_32_bits", "UPDATE cards SET is_unassigned = 5000000000 WHERE card_id = 'b'",
                     StoreErrorKind::IntegerOutOfRange},
        BadValueCase{"real_time", "UPDATE cards SET last_updated_at = 1.5 WHERE card_id = 'b'",
                     StoreErrorKind::ColumnType},
        BadValueCase{"null_key", "UPDATE cards SET card_id = NULL WHERE card_id = 'b'",
                     StoreErrorKind::ColumnType},
        BadValueCase{"blob_where_text", "UPDATE cards SET recipient_name = X'4142' WHERE card_id = 'a'",
                     StoreErrorKind::ColumnType},
        BadValueCase{"invalid_utf8", "UPDATE cards SET email = CAST(X'61FF' AS TEXT) WHERE card_id = 'a'",
                     StoreErrorKind::InvalidUtf8},
        BadValueCase{"text_issue_number", "UPDATE cards SET github_issue_number = 'x' WHERE card_id = 'a'",
                     StoreErrorKind::ColumnType},
        BadValueCase{"bad_product_name", "UPDATE card_product_names SET name = CAST(X'C0AF' AS TEXT)",
                     StoreErrorKind::InvalidUtf8},
        BadValueCase{"blob_note_date", "UPDATE notes SET note_date = X'33'", StoreErrorKind::ColumnType}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CardTest, ColumnTypeErrorNamesTheColumn) {
    ASSERT_TRUE(store_->save_card(make_card("a")));
    raw().exec("UPDATE cards SET partial_data = 'x'");
    auto cards = store_->load_cards();
    ASSERT_FALSE(cards);
    // The index counts from zero. Eight fields come before partial_data in the order full_card
    // sets them, from card_id to shipment_status_date. If the column list of the read changes,
    // this number has to change with it.
    EXPECT_EQ(cards.error().column_index, 8);
    EXPECT_EQ(cards.error().column_name, "partial_data");
    EXPECT_EQ(cards.error().found_type, "TEXT");
}

TEST_F(CardTest, InvalidUtf8InputIsRefusedWithoutWriting) {
    // 0xC3 opens a two-byte UTF-8 sequence and the second byte does not follow, so the id is cut
    // off in the middle of a character.
    auto saved = store_->save_card(make_card(std::string("id\xc3")));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, StoreErrorKind::InvalidUtf8);
    EXPECT_EQ(raw().value("SELECT COUNT(*) FROM cards"), "0");
}

TEST_F(CardTest, BatchSaveStoresGoodCardsAndReportsBadOnes) {
    Card first = full_card("a");
    Card bad = full_card("b");
    bad.recipient_id = "nobody";
    Card third = full_card("c");
    third.notes = {{"d", "n"}};
    const std::vector<Card> batch{first, bad, third};

    // The outer result fails only when the batch as a whole cannot go on. A card that is refused
    // is listed in the returned failures with its id and error, and the cards after it are still
    // written, as the third one here.
    auto failures = store_->save_cards(batch);
    ASSERT_TRUE(failures) << failures.error().debug_text();
    ASSERT_EQ(failures->size(), 1u);
    EXPECT_EQ(failures->at(0).card_id, "b");
    EXPECT_EQ(failures->at(0).error.extended_code, SQLITE_CONSTRAINT_FOREIGNKEY);

    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 2u);
    EXPECT_EQ(cards->at(0), first);
    EXPECT_EQ(cards->at(1), third);
    // b's names must not be left behind without a card, so the undo has to cover a card's child
    // rows as well as its own row.
    EXPECT_EQ(raw().value("SELECT COUNT(*) FROM card_product_names WHERE card_id = 'b'"), "0");
}

TEST_F(CardTest, BatchSaveFollowsTheSingleSaveRules) {
    Card card = full_card("a");
    ASSERT_TRUE(store_->save_card(card));
    ASSERT_TRUE(store_->set_card_issue_number("a", 5));
    auto db = raw();
    db.exec("UPDATE notes SET synced_at = 'S' WHERE content = 'shipped'");

    // Changing the text makes a new note in the store's eyes: the old second note is deleted and
    // "edited" is inserted without a synced mark, while "shipped" keeps its row and its mark.
    card.notes[1].content = "edited";
    card.product_names = {"One"};
    const std::vector<Card> batch{card, card};  // the same card twice is the same as once
    auto failures = store_->save_cards(batch);
    ASSERT_TRUE(failures);
    EXPECT_TRUE(failures->empty());

    EXPECT_EQ(db.rows("SELECT content, IFNULL(synced_at, '-') FROM notes ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"shipped", "S"}, {"edited", "-"}}));
    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    Card expected = card;
    // The number set by set_card_issue_number lives on through the batch, although the cards in
    // the batch carry none. The batch follows save_card in this.
    expected.github_issue_number = 5;
    EXPECT_EQ(cards->at(0), expected);
    // An empty batch is valid input and succeeds.
    EXPECT_TRUE(store_->save_cards({}));
}

TEST_F(CardTest, BatchWritesRepeatedCardsInOrderAndRollsBackOnlyTheFailedOne) {
    std::vector<Card> batch;
    for (int i = 0; i < 20; ++i) batch.push_back(full_card("pad-" + std::to_string(i)));
    Card v1 = make_card("c");
    v1.notes = {{"d1", "kept"}};
    v1.product_names = {"A", "B"};
    // Fails on its last statement, after replacing the names and deleting "kept".
    Card failing = v1;
    failing.product_names = {"Z"};
    failing.notes = {{"d2", std::string("bad \xff")}};
    Card v3 = v1;
    v3.notes = {{"d1", "kept"}, {"d3", "added"}};
    v3.product_names = {"B"};
    // The three versions of c go in from front to back, so the later inserts do not move the
    // earlier ones: v1 ends up at index 5, the failing one at 10 and v3 at 15. The batch then has
    // 23 entries for 21 different ids, and v3 has to be the one that stays.
    batch.insert(batch.begin() + 5, v1);
    batch.insert(batch.begin() + 10, failing);
    batch.insert(batch.begin() + 15, v3);

    auto failures = store_->save_cards(batch);
    ASSERT_TRUE(failures) << failures.error().debug_text();
    ASSERT_EQ(failures->size(), 1u);
    // The failure names the id only. Two other entries with the same id were written, so a
    // reported id does not mean that the stored card is missing or old.
    EXPECT_EQ(failures->at(0).card_id, "c");

    EXPECT_EQ(failures->at(0).error.kind, StoreErrorKind::InvalidUtf8);

    // "kept" still has the row v1 inserted: the failed card's delete was undone.
    auto db = raw();
    const auto notes = db.rows("SELECT id, content FROM notes WHERE card_id = 'c' ORDER BY id");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0][1], "kept");
    EXPECT_EQ(notes[1][1], "added");
    EXPECT_EQ(notes[0][0], db.value("SELECT MIN(id) FROM notes WHERE card_id = 'c'"));
    // v1 is written before pad-6, so its note row has the lower id. Had the failed card's delete
    // stood, v3 would have inserted "kept" again after pad-6 and its id would be higher.
    EXPECT_LT(std::stoll(notes[0][0]), std::stoll(db.value("SELECT MIN(id) FROM notes WHERE card_id = 'pad-6'")));
    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->size(), 21u);
    for (const auto& card : *cards) {
        if (card.card_id == "c") {
            EXPECT_EQ(card, v3);
        } else {
            EXPECT_EQ(card, full_card(card.card_id));
        }
    }
}

// Skipping unchanged names and notes must not skip the check of the row itself. The refused card
// is reported, and the version stored before the batch stays as it was, next to the twelve new
// cards.
TEST_F(CardTest, BatchRefusesAnUnchangedCardWithABadRecipientAndKeepsIt) {
    const Card stored = full_card("a");
    ASSERT_TRUE(store_->save_card(stored));
    std::vector<Card> batch;
    for (int i = 0; i < 12; ++i) batch.push_back(make_card("pad-" + std::to_string(i)));
    Card bad = stored;  // same names and notes: only its row would change
    bad.recipient_id = "nobody";
    batch.push_back(bad);

    auto failures = store_->save_cards(batch);
    ASSERT_TRUE(failures);
    ASSERT_EQ(failures->size(), 1u);
    EXPECT_EQ(failures->at(0).error.extended_code, SQLITE_CONSTRAINT_FOREIGNKEY);
    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 13u);
    EXPECT_EQ(cards->at(0), stored);
}

// One difference between the batch and the stored rows, with the number of rows the next write may
// touch. change can edit the batch, the database or both; editing both in the same way makes a
// case in which nothing may be written.
struct UnchangedWriteCase {
    const char* name;
    std::function<void(std::vector<Card>&, RawDb&)> change;  // after the first write, before the second
    std::int64_t rows_changed;                              // by the second write
    std::optional<std::int64_t> rows_changed_merging{};     // by the second write with the sync pass's merges, when not the same
    // The batch made into what load_cards gives after the second write, when not the batch itself.
    std::function<void(std::vector<Card>&, bool merging)> as_loaded{};
};

// Child rows that SQLite reads back in the order they were inserted.
void replace_names(RawDb& db, const std::string& card_id, const std::vector<std::pair<int, std::string>>& names) {
    // The name goes into the statement as an SQL expression, so the caller adds the quotes, as in
    // "'Case'"; the id is quoted here. Positions may be negative or have gaps.
    db.exec("DELETE FROM card_product_names WHERE card_id = '" + card_id + "'");
    for (const auto& [position, name] : names) {
        db.exec("INSERT INTO card_product_names (card_id, position, name) VALUES ('" + card_id + "', " +
                std::to_string(position) + ", " + name + ")");
    }
}

void replace_notes(RawDb& db, const std::string& card_id, const std::vector<std::pair<std::string, std::string>>& notes) {
    // Here the date is quoted by the helper and the content is not, so the caller passes
    // "'shipped'" for the content but a plain date. The new rows have no synced mark.
    db.exec("DELETE FROM notes WHERE card_id = '" + card_id + "'");
    for (const auto& [date, content] : notes) {
        db.exec("INSERT INTO notes (card_id, note_date, content) VALUES ('" + card_id + "', '" + date + "', " + content +
                ")");
    }
}

// A text of the literal bytes given in hex: SQL literals cannot hold a NUL.
std::string hex_text(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "CAST(X'";
    for (const char c : bytes) {
        // char may be signed, so a byte such as 0xC3 could be negative and index outside the
        // digits. As an unsigned value it splits into 12 and 3 and gives "C3". The text "Ada",
        // NUL, "L" becomes CAST(X'416461004C' AS TEXT).
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out + "' AS TEXT)";
}

// The batch is written twice; the second write changes only what differs from
// the stored rows. Small batches read the stored rows per card, large ones whole.
class UnchangedWriteTest
    : public StoreTest,
      public ::testing::WithParamInterface<std::tuple<UnchangedWriteCase, std::size_t, bool>> {};

TEST_P(UnchangedWriteTest, WritesOnlyTheRowsThatDiffer) {
    const auto& [c, size, sync_merge] = GetParam();
    // Both merges follow one flag, so the cases run either with everything replaced or with the
    // pair of modes the sync pass uses, not with a mix.
    const NoteMerge notes = sync_merge ? NoteMerge::KeepUnlisted : NoteMerge::Replace;
    const ProductMerge products = sync_merge ? ProductMerge::KeepStored : ProductMerge::Replace;
    // One letter per id keeps byte order the same as batch order: twenty cards run from card-a to
    // card-t. Numbers without padding would not do, as card-10 sorts before card-2, and more than
    // 26 cards would run past the letters.
    std::vector<Card> batch;
    // Ids in byte order, so the cards read back in batch order.
    for (std::size_t i = 0; i < size; ++i) batch.push_back(full_card("card-" + std::string(1, static_cast<char>('a' + i))));
    auto first = store_->save_cards(batch, notes, products);
    ASSERT_TRUE(first && first->empty());
    auto db = raw();
    c.change(batch, db);

    // Taken after change has run, so what the case itself did is left out. The difference below is
    // the work of the second write alone, counting inserted, updated and deleted rows.
    const auto before = store_->total_changes();
    auto second = store_->save_cards(batch, notes, products);
    ASSERT_TRUE(second) << second.error().debug_text();
    EXPECT_TRUE(second->empty());
    // -1: one row for each card of the batch.
    const std::int64_t rows_changed = sync_merge && c.rows_changed_merging ? *c.rows_changed_merging : c.rows_changed;
    const auto expected = rows_changed < 0 ? static_cast<std::int64_t>(size) : rows_changed;
    EXPECT_EQ(store_->total_changes() - before, expected);
    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    // Starts from the batch, which is what most cases should read back. as_loaded then corrects it
    // where the stored state rightly differs, such as names that merging keeps.
    std::vector<Card> loaded = batch;
    if (c.as_loaded) c.as_loaded(loaded, sync_merge);
    EXPECT_EQ(*cards, loaded);

    // What is stored now is what the batch gives: a third write changes nothing.
    const auto after = store_->total_changes();
    // Guards against a comparison that keeps finding a difference it does not remove, for instance
    // in the order of notes, and so writes the same rows again on each pass.
    auto third = store_->save_cards(batch, notes, products);
    ASSERT_TRUE(third && third->empty());
    EXPECT_EQ(store_->total_changes() - after, 0);
}

// Each case runs with 3 and with 20 cards and in both merge modes. Because the smaller batch has
// just card-a, card-b and card-c, a case may touch only indexes 0 to 2 and those ids.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnchangedWriteTest,
    ::testing::Combine(
        ::testing::Values(
            UnchangedWriteCase{"Unchanged", [](std::vector<Card>&, RawDb&) {}, 0},
            UnchangedWriteCase{"OneRowField",
                               [](std::vector<Card>& cards, RawDb&) { cards[1].shipment_status = "Delivered"; }, 1},
            UnchangedWriteCase{"OneUpdateTime", [](std::vector<Card>& cards, RawDb&) { ++*cards[2].last_updated_at; },
                               1},
            // The flags and the customer name are row fields too: a card that only
            // becomes assigned, or partial, must not read back as it was.
            UnchangedWriteCase{"OneUnassignedFlag",
                               [](std::vector<Card>& cards, RawDb&) { cards[1].is_unassigned = !cards[1].is_unassigned; },
                               1},
            UnchangedWriteCase{"OnePartialDataFlag",
                               [](std::vector<Card>& cards, RawDb&) { cards[2].partial_data = !cards[2].partial_data; },
                               1},
            UnchangedWriteCase{"OneUnassignedCustomerName",
                               [](std::vector<Card>& cards, RawDb&) { cards[0].unassigned_customer_name = "Bea Cole"; },
                               1},
            UnchangedWriteCase{"AllUpdateTimes",
                               [](std::vector<Card>& cards, RawDb&) {
                                   // A new time for every card costs one row change per card. This
                                   // is the case that needs -1, since the number depends on the
                                   // batch size.
                                   for (auto& card : cards) *card.last_updated_at += 60;
                               },
                               -1},
            UnchangedWriteCase{"OneUpdateTimeCleared",
                               [](std::vector<Card>& cards, RawDb&) { cards[1].last_updated_at.reset(); }, 1},
            UnchangedWriteCase{"OneRowFieldAndItsUpdateTime",
                               [](std::vector<Card>& cards, RawDb&) {
                                   cards[0].email = "moved@example.com";
                                   ++*cards[0].last_updated_at;
                               },
                               1},
            UnchangedWriteCase{"OneNoteAdded",
                               [](std::vector<Card>& cards, RawDb&) { cards[0].notes.push_back({"d9", "new"}); }, 1},
            UnchangedWriteCase{"StoredValueOfAnotherType",
                               [](std::vector<Card>&, RawDb& db) {
                                   // A text in the time column makes load_cards fail with a type
                                   // error, but a batch write treats it as a value that differs
                                   // and overwrites it. Saving the card therefore repairs the row,
                                   // and the read that follows succeeds.
                                   db.exec("UPDATE cards SET last_updated_at = 'soon' WHERE card_id = 'card-b'");
                               },
                               1},
            UnchangedWriteCase{"NamesStoredOutOfPositionOrder",
                               [](std::vector<Card>&, RawDb& db) {
                                   // Row order differs from position order. Sorted by position the
                                   // list is Lens, Frame, Case, as in the batch, so nothing is
                                   // written.
                                   replace_names(db, "card-b", {{2, "'Case'"}, {0, "'Lens'"}, {1, "'Frame'"}});
                               },
                               0},
            UnchangedWriteCase{"NamePositionsWithGaps",
                               [](std::vector<Card>&, RawDb& db) {
                                   // Positions -4, 5 and 9 sort to Lens, Frame, Case. The names
                                   // are compared as an ordered list and the position numbers are
                                   // not, so the gaps are no reason to rewrite the rows.
                                   replace_names(db, "card-a", {{9, "'Case'"}, {-4, "'Lens'"}, {5, "'Frame'"}});
                               },
                               0},
            UnchangedWriteCase{"NamesInAnotherOrder",
                               [](std::vector<Card>&, RawDb& db) {
                                   // The same three names in another order do count as a
                                   // difference. Replacing deletes three rows and inserts three,
                                   // which makes 6; keeping stored products changes none, and the
                                   // stored order Lens, Case, Frame is what reads back.
                                   replace_names(db, "card-c", {{0, "'Lens'"}, {1, "'Case'"}, {2, "'Frame'"}});
                               },
                               6, 0,
                               [](std::vector<Card>& cards, bool merging) {
                                   if (merging) cards[2].product_names = {"Lens", "Case", "Frame"};
                               }},
            UnchangedWriteCase{"NotesStoredInAnotherOrder",
                               [](std::vector<Card>&, RawDb& db) {
                                   // Unlike names, notes are matched as pairs without regard to
                                   // order, so both are found and nothing is written. The stored
                                   // order stays and the loaded card has its two notes swapped.
                                   replace_notes(db, "card-c", {{"2026-03-02", "'ümlaut ✓'"}, {"2026-03-01", "'shipped'"}});
                               },
                               0, std::nullopt,
                               [](std::vector<Card>& cards, bool) {
                                   std::swap(cards[2].notes[0], cards[2].notes[1]);
                               }},
            UnchangedWriteCase{"ChildRowsOfACardNotInTheBatch",
                               [](std::vector<Card>&, RawDb& db) {
                                   db.exec("INSERT INTO cards (card_id, last_updated_at) VALUES ('other', 5)");
                                   // Between the batch's own rows, so a read meets it in the middle of theirs.
                                   db.exec("UPDATE card_product_names SET id = id * 10 + 100000; UPDATE notes SET id = id * 10 + 100000");
                                   // After the shift the batch's rows have ids 100010, 100020 and
                                   // so on, so 100015 falls between the first and second and
                                   // 100045 between the fourth and fifth. The row with id 1 comes
                                   // before them all.
                                   db.exec("INSERT INTO card_product_names (id, card_id, position, name) VALUES "
                                           "(1, 'other', 0, 'Lens'), (100015, 'other', 1, 'Frame'), (100045, 'other', 0, 'Case')");
                                   db.exec("INSERT INTO notes (id, card_id, note_date, content) VALUES "
                                           "(1, 'other', '2026-03-01', 'shipped'), (100025, 'other', 'd', 'x')");
                               },
                               0, std::nullopt,
                               [](std::vector<Card>& cards, bool) {
                                   Card other;
                                   other.card_id = "other";
                                   other.last_updated_at = 5;
                                   // Two of this card's names share position 0. They read back by
                                   // row id, Lens with 1 before Case with 100045, and Frame at
                                   // position 1 comes last although its row id is lower than that
                                   // of Case.
                                   other.product_names = {"Lens", "Case", "Frame"};
                                   other.notes = {{"2026-03-01", "shipped"}, {"d", "x"}};
                                   cards.push_back(other);
                               }},
            UnchangedWriteCase{"TextsWithNulStoredAsGiven",
                               [](std::vector<Card>& cards, RawDb& db) {
                                   const std::string name("Fr\0me \xc3\xa9", 9);
                                   // The length is given because building a string from a plain
                                   // literal would stop at the NUL; with 3 the text is a, NUL, b.
                                   // The stored rows get the same bytes below, so a comparison by
                                   // full length finds no difference.
                                   const std::string content("a\0b", 3);
                                   const std::string recipient("Ada\0L", 5);
                                   cards[1].product_names[1] = name;
                                   cards[1].notes[0].content = content;
                                   cards[1].recipient_name = recipient;
                                   db.exec("UPDATE card_product_names SET name = " + hex_text(name) +
                                           " WHERE card_id = 'card-b' AND position = 1");
                                   db.exec("UPDATE notes SET content = " + hex_text(content) +
                                           " WHERE card_id = 'card-b' AND content = 'shipped'");
                                   db.exec("UPDATE cards SET recipient_name = " + hex_text(recipient) +
                                           " WHERE card_id = 'card-b'");
                               },
                               0},
            UnchangedWriteCase{"TextsThatDifferOnlyAfterANul",
                               [](std::vector<Card>& cards, RawDb& db) {
                                   // Stored and given texts are alike up to the NUL and differ
                                   // after it. A comparison that stopped at the NUL, as C string
                                   // functions do, would take them for equal and write nothing.
                                   db.exec("UPDATE card_product_names SET name = " + hex_text(std::string("Fr\0mx", 5)) +
                                           " WHERE card_id = 'card-b' AND position = 1");
                                   db.exec("UPDATE notes SET content = " + hex_text(std::string("a\0c", 3)) +
                                           " WHERE card_id = 'card-b' AND content = 'shipped'");
                                   db.exec("UPDATE cards SET recipient_name = " + hex_text(std::string("Ada\0M", 5)) +
                                           " WHERE card_id = 'card-b'");
                                   cards[1].product_names[1] = std::string("Fr\0me", 5);
                                   cards[1].notes[0].content = std::string("a\0b", 3);
                                   cards[1].recipient_name = std::string("Ada\0L", 5);
                               },
                               // The row; three names out and in; one note out and in.
                               1 + 6 + 2, 1 + 1,
                               [](std::vector<Card>& cards, bool merging) {
                                   // The card's note is inserted after the stored ones.
                                   const Note listed = cards[1].notes[0];
                                   // When merging, the card ends with three notes: the stored
                                   // "a\0c", the second note and the listed "a\0b". When
                                   // replacing, the stored one goes, which leaves the second note
                                   // followed by the listed one. The recipient name belongs to the
                                   // row and is written in both modes.
                                   if (merging) {
                                       // The stored name and note stay.
                                       cards[1].product_names[1] = std::string("Fr\0mx", 5);
                                       cards[1].notes[0].content = std::string("a\0c", 3);
                                   } else {
                                       cards[1].notes.erase(cards[1].notes.begin());
                                   }
                                   cards[1].notes.push_back(listed);
                               }}),
        ::testing::Values(std::size_t{3}, std::size_t{20}), ::testing::Bool()),
    [](const auto& test) {
        // Gives names such as Unchanged_3_Replace and Unchanged_20_SyncMerge, so a failure tells
        // the batch size and with it the way the stored rows were read.
        return std::string(std::get<0>(test.param).name) + "_" + std::to_string(std::get<1>(test.param)) +
               (std::get<2>(test.param) ? "_SyncMerge" : "_Replace");
    });

struct BatchOrderCase {
    const char* name;
    // The second batch, made from the 20 stored cards; the last card of an id is what stays.
    std::function<std::vector<Card>(std::vector<Card>)> second;
    // Counts the rows the second batch may change in both merge modes. An id that comes twice can
    // count twice, because its later entry is compared with what the earlier one left and not with
    // the state before the batch.
    std::int64_t rows_changed;
};

// The cards of a batch in another order than their stored rows, or an id more than once.
class BatchOrderTest : public StoreTest, public ::testing::WithParamInterface<std::tuple<BatchOrderCase, bool>> {};

TEST_P(BatchOrderTest, WritesWhatDiffersInBatchOrder) {
    const auto& [c, merging] = GetParam();
    std::vector<Card> stored;
    for (int i = 0; i < 20; ++i) stored.push_back(full_card("card-" + std::string(1, static_cast<char>('a' + i))));
    {
        const NoteMerge notes = merging ? NoteMerge::KeepUnlisted : NoteMerge::Replace;
        const ProductMerge products = merging ? ProductMerge::KeepStored : ProductMerge::Replace;
        ASSERT_TRUE(store_->save_cards(stored, notes, products));
        const std::vector<Card> batch = c.second(stored);

        const auto before = store_->total_changes();
        auto written = store_->save_cards(batch, notes, products);
        ASSERT_TRUE(written) << written.error().debug_text();
        EXPECT_TRUE(written->empty());
        EXPECT_EQ(store_->total_changes() - before, c.rows_changed);

        // The map keeps one card per id and sorts ids by byte, the order load_cards uses. Filling
        // it first from the stored cards and then from the batch in order gives the last entry of
        // an id the final word and leaves cards outside the batch as they were.
        std::map<std::string, Card> expected;
        for (const Card& card : stored) expected[card.card_id] = card;
        for (const Card& card : batch) expected[card.card_id] = card;
        auto cards = store_->load_cards();
        ASSERT_TRUE(cards);
        std::vector<Card> in_order;
        for (const auto& [id, card] : expected) in_order.push_back(card);
        EXPECT_EQ(*cards, in_order);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchOrderTest,
    ::testing::Combine(::testing::Values(
        BatchOrderCase{"ReversedAndUnchanged",
                       [](std::vector<Card> cards) {
                           std::reverse(cards.begin(), cards.end());
                           return cards;
                       },
                       0},
        BatchOrderCase{"ReversedWithNewTimes",
                       [](std::vector<Card> cards) {
                           std::reverse(cards.begin(), cards.end());
                           for (auto& card : cards) *card.last_updated_at += 60;
                           return cards;
                       },
                       20},
        BatchOrderCase{"EveryThirdOnlyWithNewTimes",
                       [](std::vector<Card> cards) {
                           std::vector<Card> some;
                           // Indexes 0, 3, 6, 9, 12, 15 and 18 make seven cards, hence the seven
                           // changes. The thirteen cards left out must stay stored, since a batch
                           // does not remove cards it does not list.
                           for (std::size_t i = 0; i < cards.size(); i += 3) some.push_back(cards[i]);
                           for (auto& card : some) *card.last_updated_at += 60;
                           return some;
                       },
                       7},
        BatchOrderCase{"SameIdTwiceWithTwoNewTimes",
                       [](std::vector<Card> cards) {
                           // Copied before the first entry's time is raised, so the entries are 60
                           // and 120 seconds past the stored time. Both are written, 2 changes,
                           // and the later one stays.
                           Card later = cards[4];
                           *later.last_updated_at += 120;
                           *cards[4].last_updated_at += 60;
                           cards.push_back(later);
                           return cards;
                       },
                       2},
        BatchOrderCase{"SameIdTwiceNewTimeThenRowField",
                       [](std::vector<Card> cards) {
                           // The copy still has the stored time and differs in its email. The
                           // first entry writes the new time; the second then writes the email and
                           // also puts the old time back. Leaving the time out of the second write
                           // because it equals the one stored before the batch would give the
                           // wrong result.
                           Card later = cards[4];
                           later.email = "moved@example.com";
                           *cards[4].last_updated_at += 60;
                           cards.insert(cards.begin() + 9, later);
                           return cards;
                       },
                       2},
        BatchOrderCase{"SameIdTwiceUnchangedThenNewTime",
                       [](std::vector<Card> cards) {
                           // The first entry equals the stored card and costs nothing; the repeat
                           // at the end changes its time, which is the one row counted.
                           Card later = cards[7];
                           *later.last_updated_at += 60;
                           cards.push_back(later);
                           return cards;
                       },
                       1},
        BatchOrderCase{"NewCardThenItsNewTime",
                       [](std::vector<Card> cards) {
                           Card added = full_card("card-new");
                           Card later = added;
                           *later.last_updated_at += 60;
                           // The new card comes early and its repeat last, so the repeat has to
                           // find the card this same batch inserted. Treating it as new again
                           // would count its rows twice.
                           cards.insert(cards.begin() + 3, added);
                           cards.push_back(later);
                           return cards;
                       },
                       // The row, three names and two notes; then the row's time.
                       6 + 1},
        BatchOrderCase{"SameIdTwiceNewNoteThenNewTime",
                       [](std::vector<Card> cards) {
                           // The note is added before the copy is made, so both entries list it.
                           // The first inserts it and the second finds it stored and changes only
                           // the time: 1 + 1.
                           cards[2].notes.push_back({"d9", "new"});
                           Card later = cards[2];
                           *later.last_updated_at += 60;
                           cards.push_back(later);
                           return cards;
                       },
                       1 + 1}), ::testing::Bool()),
    [](const auto& test) {
        return std::string(std::get<0>(test.param).name) + (std::get<1>(test.param) ? "_SyncMerge" : "_Replace");
    });

struct BadStoredChildCase {
    const char* name;
    const char* sql;  // run on the stored batch
    StoreErrorKind kind;
};

// A batch large enough to read the child tables whole fails on a stored
// child row whose card_id is not valid text, whichever card it belongs to.
class BadStoredChildTest : public StoreTest, public ::testing::WithParamInterface<BadStoredChildCase> {};

// The bad row makes the call itself fail, in contrast to a refused card, which is listed in the
// returned failures. The store cannot tell which card such a row belongs to, so it stops before it
// writes.
TEST_P(BadStoredChildTest, FailsTheBatchAndWritesNothing) {
    const auto& c = GetParam();
    std::vector<Card> batch;
    for (std::size_t i = 0; i < 20; ++i) batch.push_back(full_card("card-" + std::string(1, static_cast<char>('a' + i))));
    ASSERT_TRUE(store_->save_cards(batch));
    auto db = raw();
    db.exec(c.sql);
    // Gives the batch twenty rows to write. Without this the count of changes would be zero anyway
    // and would prove nothing about the failure.
    for (auto& card : batch) *card.last_updated_at += 60;

    const auto before = store_->total_changes();
    auto written = store_->save_cards(batch);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, c.kind);
    EXPECT_EQ(store_->total_changes(), before);
}

// Two kinds of broken id are covered: text that is not UTF-8 and a blob. The cast of card_id to a
// blob keeps the bytes and changes only the type, so an id must be refused for its type even where
// its bytes equal those of a card in the batch.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadStoredChildTest,
    ::testing::Values(
        BadStoredChildCase{"NameOfAnIdThatIsNotUtf8",
                           "INSERT INTO card_product_names (card_id, position, name) VALUES "
                           "(CAST(X'636172642D61FF' AS TEXT), 0, 'x')",
                           StoreErrorKind::InvalidUtf8},
        BadStoredChildCase{"NoteOfABatchIdMadeInvalid",
                           "UPDATE notes SET card_id = CAST(X'636172642DFF' AS TEXT) WHERE id = 1",
                           StoreErrorKind::InvalidUtf8},
        BadStoredChildCase{"NoteOfABlobId",
                           "INSERT INTO notes (card_id, note_date, content) VALUES (X'636172642D61', 'd', 'x')",
                           StoreErrorKind::ColumnType},
        BadStoredChildCase{"NameOfABlobId",
                           "UPDATE card_product_names SET card_id = CAST(card_id AS BLOB) WHERE id = 2",
                           StoreErrorKind::ColumnType}),
    [](const auto& test) { return std::string(test.param.name); });

struct TimeWriteCase {
    const char* name;
    int size;                           // cards stored, each then given a new update time
    std::vector<int> refused;           // cards whose time a trigger refuses, failing only that statement
    std::vector<int> repeated;          // cards given once more at the end, with a later time
};

// Update times of many cards are written together; a refused one fails its
// own card only, as if each had been written alone.
class TimeWriteTest : public StoreTest, public ::testing::WithParamInterface<TimeWriteCase> {};

TEST_P(TimeWriteTest, FailsOnlyTheRefusedCards) {
    const auto& c = GetParam();
    const auto id_of = [](int i) {
        std::string digits = std::to_string(i);
        // Pads the number to four digits, so 7 becomes card-0007 and byte order equals number
        // order. The index has to stay below 10000, as a fifth digit would make the count of zeros
        // wrap around.
        return "card-" + std::string(4 - digits.size(), '0') + digits;
    };
    std::vector<Card> stored;
    for (int i = 0; i < c.size; ++i) stored.push_back(full_card(id_of(i)));
    ASSERT_TRUE(store_->save_cards(stored));
    std::string refused_ids = "''";
    // The list starts with one entry already, so each id can be added with a comma in front. With
    // card 7 refused, the list ends in , 'card-0007'.
    for (const int i : c.refused) refused_ids += ", '" + id_of(i) + "'";
    auto db = raw();
    // The trigger is part of the database, so it also fires for the store's own connection.
    // RAISE(ABORT) undoes the statement that fired it but leaves the transaction open. If that
    // statement carries the times of many cards, one refused card takes the others' updates with
    // it, and the store then has to write those again without it.
    db.exec("CREATE TRIGGER refuse_time BEFORE UPDATE OF last_updated_at ON cards WHEN NEW.card_id IN (" + refused_ids +
            ") BEGIN SELECT RAISE(ABORT, 'refused'); END");

    std::vector<Card> batch = stored;
    for (auto& card : batch) *card.last_updated_at += 60;
    for (const int i : c.repeated) {
        Card again = stored[static_cast<std::size_t>(i)];
        *again.last_updated_at += 120;
        // The time is counted from the stored card, so a repeated card appears first with 60 and
        // later with 120 seconds added. It is appended after the whole first round and must win
        // over it.
        batch.push_back(again);
    }
    std::map<std::string, Card> expected;
    for (const Card& card : stored) expected[card.card_id] = card;
    // The batch written twice, so the second write starts from the first's rows.
    for (const bool merging : {true, false}) {
        SCOPED_TRACE(merging ? "sync merge" : "replace");
        // Each card alone: a refused one fails and keeps its stored time.
        std::vector<std::string> expected_failures;
        std::int64_t expected_changes = 0;
        for (const Card& card : batch) {
            // Skips a card that equals what is stored at this point of the batch. With 250 cards
            // and three repeats, the first pass changes 253 rows. In the second, only the repeated
            // cards differ, going to +60 and back to +120, which makes 6.
            if (expected[card.card_id] == card) continue;
            if (std::find(c.refused.begin(), c.refused.end(), std::stoi(card.card_id.substr(5))) != c.refused.end()) {
                // A refused card keeps its old time, so it differs again at its next entry and in
                // the second pass. One that is refused and repeated is therefore listed twice per
                // pass, once for each entry.
                expected_failures.push_back(card.card_id);
                continue;
            }
            expected[card.card_id] = card;
            ++expected_changes;
        }

        const auto before = store_->total_changes();
        auto written = store_->save_cards(batch, merging ? NoteMerge::KeepUnlisted : NoteMerge::Replace,
                                          merging ? ProductMerge::KeepStored : ProductMerge::Replace);
        ASSERT_TRUE(written) << written.error().debug_text();
        std::vector<std::string> failed;
        for (const auto& failure : *written) {
            failed.push_back(failure.card_id);
            EXPECT_EQ(failure.error.extended_code, SQLITE_CONSTRAINT_TRIGGER);
        }
        // Compared as an ordered list, so failures have to be reported in batch order even if the
        // store finds them while writing many times in one statement.
        EXPECT_EQ(failed, expected_failures);
        EXPECT_EQ(store_->total_changes() - before, expected_changes);
        auto cards = store_->load_cards();
        ASSERT_TRUE(cards);
        std::vector<Card> in_order;
        for (const auto& [id, card] : expected) in_order.push_back(card);
        EXPECT_EQ(*cards, in_order);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeWriteTest,
    ::testing::Values(TimeWriteCase{"NoneRefused", 20, {}, {}}, TimeWriteCase{"OneRefused", 20, {7}, {}},
                      TimeWriteCase{"ManyCardsNoneRefused", 250, {}, {}},
                      TimeWriteCase{"ManyCardsRefusedInTwoStatements", 250, {3, 99, 100, 180}, {}},
                      TimeWriteCase{"RepeatedCards", 250, {}, {5, 120, 249}},
                      TimeWriteCase{"RefusedAndRepeatedCards", 250, {5, 130}, {5, 6, 130, 131}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CardTest, SaveCardOfAnUnchangedCardWritesNothing) {
    const Card card = full_card("a");
    ASSERT_TRUE(store_->save_card(card));
    const auto before = store_->total_changes();
    ASSERT_TRUE(store_->save_card(card));
    // Equal counts show that not even the card's own row was updated; an upsert that rewrites
    // equal values would still count as one change.
    EXPECT_EQ(store_->total_changes(), before);
}

class NoteTest : public StoreTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because the two saves need the open store. c1 and c2
        // must exist before a test inserts a note, since a note of an unknown card is refused.
        StoreTest::SetUp();
        ASSERT_TRUE(store_->save_card(make_card("c1")));
        ASSERT_TRUE(store_->save_card(make_card("c2")));
    }
};

TEST_F(NoteTest, InsertedNoteIsUnsyncedUntilMarked) {
    auto inserted = store_->insert_note("c1", {"2026-01-02", "hello"});
    ASSERT_TRUE(inserted) << inserted.error().debug_text();
    auto unsynced = store_->list_unsynced_notes("c1");
    ASSERT_TRUE(unsynced);
    ASSERT_EQ(unsynced->size(), 1u);
    EXPECT_EQ(unsynced->at(0).note_date, "2026-01-02");
    EXPECT_EQ(unsynced->at(0).content, "hello");
    // insert_note returns the id of the new row, and the same number comes back as rowid. It is
    // the handle for mark_note_synced, so a caller can keep it instead of searching for the note
    // by its text.
    EXPECT_EQ(unsynced->at(0).rowid, *inserted);
    EXPECT_EQ(raw().value("SELECT id FROM notes"), std::to_string(*inserted));

    ASSERT_TRUE(store_->mark_note_synced(unsynced->at(0).rowid, "2026-01-03"));
    unsynced = store_->list_unsynced_notes("c1");
    ASSERT_TRUE(unsynced);
    EXPECT_TRUE(unsynced->empty());
    EXPECT_EQ(raw().value("SELECT synced_at FROM notes"), "2026-01-03");
    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    // Marking a note takes it off the unsynced list but leaves it on the card.
    EXPECT_EQ(cards->at(0).notes, (std::vector<Note>{{"2026-01-02", "hello"}}));
    // Marking a row that does not exist succeeds without changing anything, so success here is no
    // proof that the note is still stored.
    EXPECT_TRUE(store_->mark_note_synced(12345, "x"));  // no such row
}

TEST_F(NoteTest, UnsyncedNotesComeByDateThenInsertionOrder) {
    ASSERT_TRUE(store_->insert_note("c1", {"2026-01-02", "later"}));
    ASSERT_TRUE(store_->insert_note("c1", {"2025-12-31", "earlier"}));
    ASSERT_TRUE(store_->insert_note("c1", {"2026-01-02", "later still"}));
    ASSERT_TRUE(store_->insert_note("c2", {"2020-01-01", "other card"}));
    auto unsynced = store_->list_unsynced_notes("c1");
    ASSERT_TRUE(unsynced);
    std::vector<std::string> contents;
    for (const auto& note : *unsynced) contents.push_back(note.content);
    // "earlier" was inserted second but has the earlier date. The two notes of 2026-01-02 have
    // equal dates and keep the order in which they were inserted, and the note of c2 is left out.
    EXPECT_EQ(contents, (std::vector<std::string>{"earlier", "later", "later still"}));

    auto none = store_->list_unsynced_notes("no-such-card");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(NoteTest, SameNoteCanBeInsertedTwiceButNotForAnUnknownCard) {
    auto first = store_->insert_note("c1", {"d", "same"});
    auto second = store_->insert_note("c1", {"d", "same"});
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(raw().value("SELECT COUNT(*) FROM notes"), "2");
    // Each insert names its own row, so the two identical notes can be marked apart.
    auto unsynced = store_->list_unsynced_notes("c1");
    ASSERT_TRUE(unsynced);
    ASSERT_EQ(unsynced->size(), 2u);
    EXPECT_EQ(unsynced->at(0).rowid, *first);
    EXPECT_EQ(unsynced->at(1).rowid, *second);
    // Marks the second of two identical notes. The first has to stay unsynced, which works only
    // because the mark goes by row id and not by date and text.
    ASSERT_TRUE(store_->mark_note_synced(*second, "S"));
    unsynced = store_->list_unsynced_notes("c1");
    ASSERT_TRUE(unsynced);
    ASSERT_EQ(unsynced->size(), 1u);
    EXPECT_EQ(unsynced->at(0).rowid, *first);

    auto refused = store_->insert_note("ghost", {"d", "x"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().extended_code, SQLITE_CONSTRAINT_FOREIGNKEY);
}

// A writer that read the cards, then writes them back (the sync pass), while
// the data client inserts a note in between: merging keeps that note, with its
// row and unsynced mark; replacing drops it, as save_card does. Each mode runs
// with a small batch and one large enough that the child tables are read whole.
struct MergeCase {
    const char* name;
    NoteMerge merge;
    // c1 and c2 are in the batch as well, so 0 makes a batch of two and 12 a batch of fourteen.
    std::size_t extra_cards;
    bool note_survives;
};

class NoteMergeTest : public NoteTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(NoteMergeTest, NoteInsertedBetweenReadAndBatchWrite) {
    const MergeCase& c = GetParam();
    for (std::size_t i = 0; i < c.extra_cards; ++i) {
        Card other = make_card("other-" + std::to_string(i));
        other.notes = {{"d1", "x"}};
        ASSERT_TRUE(store_->save_card(other));
    }
    ASSERT_TRUE(store_->insert_note("c1", {"d1", "old"}));
    auto db = raw();
    db.exec("UPDATE notes SET synced_at = 'S'");

    auto loaded = store_->load_cards();
    ASSERT_TRUE(loaded) << loaded.error().debug_text();
    auto added = store_->insert_note("c1", {"d2", "added meanwhile"});
    ASSERT_TRUE(added) << added.error().debug_text();
    // The new status gives every card a row to write, so the outcome for the notes does not depend
    // on a card being skipped as unchanged. The list was read before "added meanwhile" was
    // inserted and therefore does not have that note.
    for (auto& card : *loaded) {
        card.shipment_status = "Delivered";
        if (card.card_id == "c2") card.notes.push_back({"d3", "from the writer"});
    }
    auto failures = store_->save_cards(*loaded, c.merge);
    ASSERT_TRUE(failures) << failures.error().debug_text();
    EXPECT_TRUE(failures->empty());

    // The raw reader gives a null as the text "NULL", which here means that the note is not
    // synced. The old note keeps its mark S in both modes because the batch lists it.
    std::vector<std::vector<std::string>> expected{{"c1", "d1", "old", "S"}};
    if (c.note_survives) expected.push_back({"c1", "d2", "added meanwhile", "NULL"});
    expected.push_back({"c2", "d3", "from the writer", "NULL"});
    EXPECT_EQ(db.rows("SELECT card_id, note_date, content, synced_at FROM notes "
                      "WHERE card_id IN ('c1', 'c2') ORDER BY id"),
              expected);
    if (c.note_survives) {
        // The same id shows that the row itself was kept and not replaced by a copy, so the id
        // that insert_note returned can still be used to mark it.
        EXPECT_EQ(db.value("SELECT id FROM notes WHERE content = 'added meanwhile'"), std::to_string(*added));
    }
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM cards WHERE shipment_status = 'Delivered'"),
              std::to_string(2 + c.extra_cards));
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteMergeTest,
                         ::testing::Values(MergeCase{"keep_unlisted", NoteMerge::KeepUnlisted, 0, true},
                                           MergeCase{"keep_unlisted_large_batch", NoteMerge::KeepUnlisted, 12, true},
                                           MergeCase{"replace", NoteMerge::Replace, 0, false},
                                           MergeCase{"replace_large_batch", NoteMerge::Replace, 12, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// The same race for product lists: the window adds a product to c1 after the
// writer's read. Keeping stored products leaves that product, the window's
// references and c2's cleared list alone, and a card first stored by the batch
// gets its listed products; replacing writes the old read back.
struct ProductMergeCase {
    const char* name;
    ProductMerge merge;
    std::size_t extra_cards;
    bool window_wins;
};

class ProductMergeTest : public NoteTest, public ::testing::WithParamInterface<ProductMergeCase> {};

TEST_P(ProductMergeTest, ProductsChangedBetweenReadAndBatchWrite) {
    const ProductMergeCase& c = GetParam();
    for (std::size_t i = 0; i < c.extra_cards; ++i) ASSERT_TRUE(store_->save_card(make_card("other-" + std::to_string(i))));
    auto loaded = store_->load_cards();
    ASSERT_TRUE(loaded) << loaded.error().debug_text();
    for (auto& card : *loaded) {
        card.shipment_status = "Delivered";
        if (card.card_id == "c2") card.product_names = {"read by the writer"};
    }
    // c3 is not stored, so there is no stored product list to keep. It must get its names and
    // references from the batch in both modes; otherwise keeping stored products would leave new
    // cards without any.
    Card fresh = make_card("c3");
    fresh.product_names = {"Lens N"};
    fresh.product_refs_json = R"([{"product_id":"n"}])";
    loaded->push_back(fresh);

    Card window = (*loaded)[0];
    ASSERT_EQ(window.card_id, "c1");
    window.product_names = {"Lens A", "Lens B"};
    window.product_refs_json = R"([{"product_id":"a"},{"product_id":"b"}])";
    // The copy was made after the loop had set "Delivered", so the status is cleared before the
    // save. c1 is then stored without it, and the count at the end can reach the expected number
    // only if the batch writes the status again.
    window.shipment_status.reset();
    ASSERT_TRUE(store_->save_card(window));

    auto failures = store_->save_cards(*loaded, NoteMerge::KeepUnlisted, c.merge);
    ASSERT_TRUE(failures) << failures.error().debug_text();
    EXPECT_TRUE(failures->empty());

    auto db = raw();
    const auto names = [&db](const char* id) {
        return db.rows(std::string("SELECT name FROM card_product_names WHERE card_id = '") + id + "' ORDER BY position");
    };
    const auto refs = [&db](const char* id) {
        return db.value(std::string("SELECT product_refs_json FROM cards WHERE card_id = '") + id + "'");
    };
    if (c.window_wins) {
        EXPECT_EQ(names("c1"), (std::vector<std::vector<std::string>>{{"Lens A"}, {"Lens B"}}));
        EXPECT_EQ(refs("c1"), window.product_refs_json);
        // An empty stored list counts as stored. If it were taken for a missing one, the writer's
        // older names would come back on a card whose products had been cleared.
        EXPECT_TRUE(names("c2").empty());
    } else {
        EXPECT_EQ(names("c1"), (std::vector<std::vector<std::string>>{}));
        // The references are a column of the card's row, not child rows. Keeping stored products
        // therefore has to leave this one column out while the rest of the row is updated.
        EXPECT_EQ(refs("c1"), (*loaded)[0].product_refs_json);
        EXPECT_EQ(names("c2"), (std::vector<std::vector<std::string>>{{"read by the writer"}}));
    }
    EXPECT_EQ(names("c3"), (std::vector<std::vector<std::string>>{{"Lens N"}}));
    EXPECT_EQ(refs("c3"), fresh.product_refs_json);
    // Counts c1, c2 and the extra cards. c3 was built without this status, so it does not add to
    // the number.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM cards WHERE shipment_status = 'Delivered'"),
              std::to_string(2 + c.extra_cards))
        << "the rest of each card is the writer's";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductMergeTest,
    ::testing::Values(ProductMergeCase{"keep_stored", ProductMerge::KeepStored, 0, true},
                      ProductMergeCase{"keep_stored_large_batch", ProductMerge::KeepStored, 12, true},
                      ProductMergeCase{"replace", ProductMerge::Replace, 0, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(NoteTest, MergingBatchStillRollsBackOnlyTheFailedCard) {
    ASSERT_TRUE(store_->insert_note("c1", {"d1", "kept"}));
    auto loaded = store_->load_cards();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2u);
    // c1 fails on its last note, after its row and its first new note were written.
    (*loaded)[0].shipment_status = "Delivered";
    (*loaded)[0].notes.push_back({"d2", "new"});
    (*loaded)[0].notes.push_back({"d2", std::string("bad \xff")});
    (*loaded)[1].notes.push_back({"d3", "c2 note"});
    // Keeping unlisted notes does not change how a failure is undone: c1 must lose both its new
    // status and the first "d2" note, while c2, which comes after it in the batch, is still
    // written.
    auto failures = store_->save_cards(*loaded, NoteMerge::KeepUnlisted);
    ASSERT_TRUE(failures) << failures.error().debug_text();
    ASSERT_EQ(failures->size(), 1u);
    EXPECT_EQ(failures->at(0).card_id, "c1");
    EXPECT_EQ(failures->at(0).error.kind, StoreErrorKind::InvalidUtf8);
    auto db = raw();
    EXPECT_EQ(db.rows("SELECT card_id, content FROM notes ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"c1", "kept"}, {"c2", "c2 note"}}));
    // "NULL" shows that the status update of c1 was undone along with its notes, so the card is
    // back to what it was before the batch.
    EXPECT_EQ(db.value("SELECT shipment_status FROM cards WHERE card_id = 'c1'"), "NULL");
}

}  // namespace
}  // namespace parvelo
