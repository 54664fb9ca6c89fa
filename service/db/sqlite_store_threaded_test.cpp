// One store shared by several threads, and two stores (connections) on one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "service/db/sqlite_store.h"
#include "service/db/tests/store_fixture.h"

namespace parvelo {
namespace {

using testing::make_card;
using testing::RawDb;
using testing::StoreTest;

constexpr int kThreads = 4;
constexpr int kCardsPerThread = 40;

// Each thread writes its own cards, queues edits and reads everything back
// between writes; the store's mutex must keep every operation whole.
void hammer(SqliteStore& store, int thread, std::vector<std::string>& problems) {
    for (int i = 0; i < kCardsPerThread; ++i) {
        Card card = make_card("t" + std::to_string(thread) + "-" + std::to_string(i));
        card.product_names = {"a", "b", "c"};
        card.notes = {{"d1", "one"}, {"d2", "two"}};
        if (auto saved = store.save_card(card); !saved) problems.push_back(saved.error().debug_text());
        if (auto queued = store.enqueue_pending_edit("card", card.card_id, "SaveNote", "{}"); !queued) {
            problems.push_back(queued.error().debug_text());
        }
        auto cards = store.load_cards();
        if (!cards) {
            problems.push_back(cards.error().debug_text());
            continue;
        }
        for (const auto& c : *cards) {
            if (c.product_names.size() != 3 || c.notes.size() != 2) problems.push_back("torn card " + c.card_id);
        }
    }
}

TEST_F(StoreTest, ThreadsShareOneStore) {
    std::vector<std::vector<std::string>> problems(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([this, t, &problems] { hammer(*store_, t, problems[t]); });
        }
    }
    for (const auto& list : problems) EXPECT_TRUE(list.empty()) << list.front();
    auto cards = store_->load_cards();
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->size(), static_cast<std::size_t>(kThreads * kCardsPerThread));
    auto edits = store_->list_pending_edits();
    ASSERT_TRUE(edits);
    std::set<std::int64_t> ids;
    for (const auto& edit : *edits) ids.insert(edit.id);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kCardsPerThread));
}

TEST_F(StoreTest, TwoConnectionsOnOneFileWaitForEachOther) {
    auto second = SqliteStore::open(path_);
    ASSERT_TRUE(second) << second.error().debug_text();
    std::vector<std::vector<std::string>> problems(2);
    {
        std::jthread first_writer([this, &problems] { hammer(*store_, 0, problems[0]); });
        std::jthread second_writer([&second, &problems] { hammer(**second, 1, problems[1]); });
    }
    for (const auto& list : problems) EXPECT_TRUE(list.empty()) << list.front();
    auto cards = (*second)->load_cards();
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->size(), static_cast<std::size_t>(2 * kCardsPerThread));
}

// Two sync threads (one per connection) replacing the same card's queued body,
// while each also reads the queue: every read sees exactly one such edit, never
// none (removed, not yet queued) and never two (both queued after one removal).
TEST_F(StoreTest, ReplacingAnEditIsOneStepForEveryConnection) {
    ASSERT_TRUE(store_->replace_pending_edit("card", "ada", "UpdateCardBody", "start"));
    auto second = SqliteStore::open(path_);
    ASSERT_TRUE(second) << second.error().debug_text();
    constexpr int kRounds = 60;
    auto replace_and_read = [](SqliteStore& store, int writer, std::vector<std::string>& problems) {
        for (int i = 0; i < kRounds; ++i) {
            const std::string payload = std::to_string(writer) + "-" + std::to_string(i);
            if (auto replaced = store.replace_pending_edit("card", "ada", "UpdateCardBody", payload); !replaced) {
                problems.push_back(replaced.error().debug_text());
            }
            auto edits = store.list_pending_edits();
            if (!edits) {
                problems.push_back(edits.error().debug_text());
            } else if (edits->size() != 1) {
                problems.push_back(std::to_string(edits->size()) + " queued edits after " + payload);
            }
        }
    };
    std::vector<std::vector<std::string>> problems(2);
    {
        std::jthread first_writer([&] { replace_and_read(*store_, 0, problems[0]); });
        std::jthread second_writer([&] { replace_and_read(**second, 1, problems[1]); });
    }
    for (const auto& list : problems) EXPECT_TRUE(list.empty()) << list.front();
    auto edits = store_->list_pending_edits();
    ASSERT_TRUE(edits);
    ASSERT_EQ(edits->size(), 1u);
    EXPECT_TRUE(edits->front().payload == "0-59" || edits->front().payload == "1-59") << edits->front().payload;
}

}  // namespace
}  // namespace parvelo

namespace parvelo {
namespace {

// Enough cards for the read to split into several parts (a part is only
// worth a thread from a few thousand cards on).
constexpr int kPartedCards = 9'000;

class PartedReadTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        std::vector<Card> cards;
        for (int i = 0; i < kPartedCards; ++i) {
            Card card = make_card("card-" + std::to_string(i));
            // Names and notes on some cards only, so a part boundary falls
            // between cards with and without them.
            if (i % 3 == 0) card.product_names = {"Lens " + std::to_string(i), "Case"};
            if (i % 7 == 0) card.notes = {{"2026-03-01", "note " + std::to_string(i)}};
            cards.push_back(std::move(card));
        }
        ASSERT_TRUE(store_->save_cards(cards));
    }

    struct Parted {
        std::map<std::size_t, std::vector<Card>> parts;
        std::map<std::size_t, std::set<std::thread::id>> threads;
    };
    Parted read_in_parts(std::size_t parts, std::expected<void, StoreError>& read) {
        Parted parted;
        std::mutex mutex;
        read = store_->for_each_card_in_parts(parts, [&](std::size_t part, Card&& card) {
            std::lock_guard lock(mutex);
            parted.parts[part].push_back(std::move(card));
            parted.threads[part].insert(std::this_thread::get_id());
        });
        return parted;
    }
};

// The parts, in order, are the whole read, each read on one thread of its
// own: at every number of parts asked for, more than there can be included.
TEST_F(PartedReadTest, PartsInOrderAreTheWholeRead) {
    auto whole = store_->load_cards();
    ASSERT_TRUE(whole) << whole.error().debug_text();
    for (const std::size_t asked : {1u, 2u, 4u, 64u}) {
        std::expected<void, StoreError> read;
        const auto parted = read_in_parts(asked, read);
        ASSERT_TRUE(read) << read.error().debug_text();
        std::vector<Card> joined;
        std::set<std::thread::id> every_thread;
        for (const auto& [part, cards] : parted.parts) {
            EXPECT_LT(part, asked);
            joined.insert(joined.end(), cards.begin(), cards.end());
            EXPECT_EQ(parted.threads.at(part).size(), 1u) << "part " << part << " of " << asked;
            every_thread.insert(parted.threads.at(part).begin(), parted.threads.at(part).end());
        }
        EXPECT_EQ(joined, *whole) << asked << " parts";
        EXPECT_EQ(every_thread.size(), parted.parts.size()) << asked << " parts";
        if (asked > 1) {
            EXPECT_GT(parted.parts.size(), 1u) << asked << " parts";
        }
    }
}

// A bad value in any part fails the whole read, as it fails `load_cards`.
TEST_F(PartedReadTest, ABadCardInAnyPartFailsTheRead) {
    for (const char* card_id : {"card-0", "card-8999"}) {
        RawDb db = raw();
        db.exec(std::string("UPDATE cards SET last_updated_at = 'soon' WHERE card_id = '") + card_id + "'");
        std::expected<void, StoreError> read;
        (void)read_in_parts(4, read);
        EXPECT_FALSE(read) << card_id;
        EXPECT_FALSE(store_->load_cards()) << card_id;
        db.exec(std::string("UPDATE cards SET last_updated_at = 1 WHERE card_id = '") + card_id + "'");
    }
}

}  // namespace
}  // namespace parvelo

namespace parvelo {
namespace {

constexpr int kVariedCards = 9'000;

/** A row for a child table, inserted through a bare connection. */
struct ChildInsert {
    bool note;
    std::string card_id;
    std::string first;   // name or note date
    std::string second;  // note content
    int position;
};

/** Inserts the rows in their order, in one transaction. */
void insert_children(sqlite3* db, const std::vector<ChildInsert>& rows) {
    sqlite3_stmt* name = nullptr;
    sqlite3_stmt* note = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO card_product_names (card_id, position, name) VALUES (?1, ?2, ?3)",
                                 -1, &name, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO notes (card_id, note_date, content) VALUES (?1, ?2, ?3)", -1, &note,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const auto& row : rows) {
        sqlite3_stmt* insert = row.note ? note : name;
        sqlite3_bind_text(insert, 1, row.card_id.data(), static_cast<int>(row.card_id.size()), SQLITE_STATIC);
        if (row.note) {
            sqlite3_bind_text(insert, 2, row.first.data(), static_cast<int>(row.first.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, row.second.data(), static_cast<int>(row.second.size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_int(insert, 2, row.position);
            sqlite3_bind_text(insert, 3, row.first.data(), static_cast<int>(row.first.size()), SQLITE_STATIC);
        }
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << row.card_id;
        sqlite3_reset(insert);
    }
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_finalize(name);
    sqlite3_finalize(note);
}

/** A store as other writers may leave it, read in parts: card ids that are
 *  not ASCII and share prefixes, names and notes inserted in no card order
 *  (names with positions out of order and repeated), cards with no child
 *  rows, child rows of cards that are not stored (before, between and after
 *  the stored ids, so some fall beside a part's first card), and recipients
 *  of some cards and of no card. */
class VariedPartedReadTest : public StoreTest {
protected:
    // The store is made once for the suite and each test reads a copy of it.
    static void SetUpTestSuite() {
        auto dir = platform::PrivateTempDir::create();
        ASSERT_TRUE(dir.has_value()) << dir.error();
        made_.emplace(std::move(*dir));
        auto store = SqliteStore::open(made_path());
        ASSERT_TRUE(store.has_value()) << store.error().debug_text();
        fill(**store, made_path());
    }
    static void TearDownTestSuite() { made_.reset(); }

    void SetUp() override {
        StoreTest::SetUp();
        store_.reset();
        std::filesystem::copy_file(made_path(), path_, std::filesystem::copy_options::overwrite_existing);
        auto store = SqliteStore::open(path_);
        ASSERT_TRUE(store.has_value()) << store.error().debug_text();
        store_ = std::move(*store);
    }

    static std::filesystem::path made_path() { return made_->path() / "varied.db"; }

    static void fill(SqliteStore& store, const std::filesystem::path& path) {
        static const char* const stems[] = {"card-", "Card-", "carte-\xc3\xa9", "\xe3\x82\xab\xe3\x83\xbc\xe3\x83\x89-",
                                            "\xc3\xbc-", "card-1"};
        std::vector<Card> cards;
        std::vector<std::string> ids;
        for (int i = 0; i < kVariedCards; ++i) {
            // 9001 is prime, so every i gives its own number.
            Card card = make_card(stems[i % 6] + std::to_string(i * 7919 % 9001));
            card.recipient_name = "Person " + std::to_string(i);
            card.github_issue_number = i;
            ids.push_back(card.card_id);
            cards.push_back(std::move(card));
        }
        ASSERT_TRUE(store.save_cards(cards));
        std::vector<ChildInsert> inserts;
        const auto add_name = [&](const std::string& card_id, int position, const std::string& name) {
            inserts.push_back({.note = false, .card_id = card_id, .first = name, .second = {}, .position = position});
        };
        const auto add_note = [&](const std::string& card_id, const std::string& date, const std::string& content) {
            inserts.push_back({.note = true, .card_id = card_id, .first = date, .second = content, .position = 0});
        };
        for (int i = 0; i < kVariedCards; ++i) {
            const std::string& id = ids[static_cast<std::size_t>(i)];
            const int names = i % 4 == 0 ? 0 : i % 5 + 1;
            for (int k = 0; k < names; ++k) {
                // Every eleventh card repeats its positions: such names keep the order of their rows.
                const int position = i % 11 == 0 ? k / 2 : (k * 3 + i) % names;
                add_name(id, position, "Name " + std::to_string(k) + " of " + id);
            }
            if (i % 3 == 0) {
                for (int k = 0; k < i % 4 + 1; ++k) add_note(id, "2026-0" + std::to_string(1 + k), "n\xc3\xb8te " + id);
            }
            if (i % 40 == 0) {
                for (const std::string& ghost : {id + "~", id.substr(0, id.size() - 1), id + "\x01"}) {
                    add_name(ghost, 0, "stray");
                    add_note(ghost, "d", "stray");
                }
            }
        }
        for (const char* ghost : {"", "!", "zzz", "\xc3\xbf", "\xf0\x9f\x98\x80"}) {
            add_name(ghost, 0, "stray");
            add_note(ghost, "d", "stray");
        }
        std::shuffle(inserts.begin(), inserts.end(), std::mt19937(7));
        insert_children(RawDb(path).get(), inserts);
        for (int i = 0; i < kVariedCards; i += 10) {
            ASSERT_TRUE(store.upsert_recipient({.recipient_id = ids[static_cast<std::size_t>(i)], .purpose = "R"}));
        }
        for (const char* id : {"a", "recipient-1", "\xc3\xbf-nobody"}) {
            ASSERT_TRUE(store.upsert_recipient({.recipient_id = id, .purpose = "none"}));
        }
    }

    struct Parted {
        std::expected<void, StoreError> read;
        std::map<std::size_t, std::vector<Card>> cards;
        std::map<std::size_t, std::vector<Recipient>> recipients;

        [[nodiscard]] std::vector<Card> joined() const {
            std::vector<Card> all;
            for (const auto& [part, list] : cards) all.insert(all.end(), list.begin(), list.end());
            return all;
        }
    };
    Parted read_in_parts(std::size_t parts) {
        Parted parted;
        std::mutex mutex;
        parted.read = store_->for_each_card_in_parts(
            parts,
            [&](std::size_t part, std::vector<Recipient>&& recipients) {
                std::lock_guard lock(mutex);
                EXPECT_FALSE(parted.cards.contains(part)) << "recipients of part " << part << " after its cards";
                EXPECT_TRUE(parted.recipients.emplace(part, std::move(recipients)).second) << part;
            },
            [&](std::size_t part, Card&& card) {
                std::lock_guard lock(mutex);
                parted.cards[part].push_back(std::move(card));
            });
        return parted;
    }

    static inline std::optional<platform::PrivateTempDir> made_;
};

// At every number of parts the parts, in order, are the whole read, and each
// part's recipients are those of its run of card ids: all of them in order.
TEST_F(VariedPartedReadTest, PartsInOrderAreTheWholeRead) {
    const auto whole = store_->load_cards();
    ASSERT_TRUE(whole) << whole.error().debug_text();
    const auto every_recipient = store_->list_recipients();
    ASSERT_TRUE(every_recipient);
    for (const std::size_t asked : {2u, 3u, 4u, 7u}) {
        const auto parted = read_in_parts(asked);
        ASSERT_TRUE(parted.read) << parted.read.error().debug_text();
        EXPECT_GT(parted.cards.size(), 1u) << asked;
        EXPECT_EQ(parted.joined(), *whole) << asked << " parts";
        std::vector<Recipient> recipients;
        for (const auto& [part, list] : parted.recipients) {
            for (const auto& recipient : list) {
                if (part > 0) {
                    EXPECT_GE(recipient.recipient_id, parted.cards.at(part).front().card_id);
                }
                if (parted.cards.contains(part + 1)) {
                    EXPECT_LT(recipient.recipient_id, parted.cards.at(part + 1).front().card_id);
                }
            }
            recipients.insert(recipients.end(), list.begin(), list.end());
        }
        EXPECT_EQ(recipients, *every_recipient) << asked << " parts";
    }
}

// Positions another writer left as texts or fractions: SQLite's order of
// them is kept.
TEST_F(VariedPartedReadTest, NamesWhosePositionsAreNotIntegersKeepTheWholeReadsOrder) {
    RawDb db = raw();
    db.exec("UPDATE card_product_names SET position = 'p' || position WHERE id % 13 = 0");
    db.exec("UPDATE card_product_names SET position = position + 0.5 WHERE id % 17 = 0");
    const auto whole = store_->load_cards();
    ASSERT_TRUE(whole) << whole.error().debug_text();
    const auto parted = read_in_parts(4);
    ASSERT_TRUE(parted.read) << parted.read.error().debug_text();
    EXPECT_EQ(parted.joined(), *whole);
}

// A recipient that does not read gives no part any recipient, as a failed
// list of them gives none; the cards are read all the same.
TEST_F(VariedPartedReadTest, ARecipientThatDoesNotReadGivesEveryPartNone) {
    raw().exec("UPDATE recipients SET purpose = X'00' WHERE recipient_id = 'a'");
    ASSERT_FALSE(store_->list_recipients());
    const auto whole = store_->load_cards();
    ASSERT_TRUE(whole);
    const auto parted = read_in_parts(4);
    ASSERT_TRUE(parted.read) << parted.read.error().debug_text();
    EXPECT_EQ(parted.joined(), *whole);
    EXPECT_EQ(parted.recipients.size(), parted.cards.size());
    for (const auto& [part, list] : parted.recipients) EXPECT_TRUE(list.empty()) << part;
}

struct BadChildCase {
    const char* name;
    const char* update;
};

class BadChildRowTest : public VariedPartedReadTest, public ::testing::WithParamInterface<BadChildCase> {};

// A child row that does not read fails the parted read as it fails the
// whole one, with the same error; one of a card not stored fails neither.
TEST_P(BadChildRowTest, FailsThePartedReadAsTheWholeRead) {
    raw().exec(GetParam().update);
    const auto whole = store_->load_cards();
    const auto parted = read_in_parts(4);
    ASSERT_EQ(parted.read.has_value(), whole.has_value())
        << (whole ? parted.read.error().debug_text() : whole.error().debug_text());
    if (whole) {
        EXPECT_EQ(parted.joined(), *whole);
        return;
    }
    EXPECT_EQ(parted.read.error().kind, whole.error().kind) << parted.read.error().debug_text();
    EXPECT_EQ(parted.read.error().column_name, whole.error().column_name);
    EXPECT_EQ(parted.read.error().column_index, whole.error().column_index);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadChildRowTest,
    ::testing::Values(
        BadChildCase{"name_of_a_stored_card_not_utf8",
                     "UPDATE card_product_names SET name = CAST(X'C0AF' AS TEXT) WHERE id % 1000 = 1"},
        BadChildCase{"note_date_of_a_stored_card_a_blob", "UPDATE notes SET note_date = X'33' WHERE id % 700 = 9"},
        BadChildCase{"content_of_a_stored_card_a_number", "UPDATE notes SET content = 12 WHERE id % 500 = 7"},
        BadChildCase{"name_of_a_card_not_stored", "UPDATE card_product_names SET name = X'00' WHERE card_id = 'zzz'"},
        BadChildCase{"note_of_a_card_not_stored", "UPDATE notes SET content = X'00' WHERE card_id = '!'"},
        BadChildCase{"card_id_a_number", "UPDATE card_product_names SET card_id = 5 WHERE id = 77"},
        BadChildCase{"card_id_a_blob", "UPDATE notes SET card_id = X'41' WHERE id = 3"},
        BadChildCase{"card_id_not_utf8", "UPDATE notes SET card_id = CAST(X'63FF' AS TEXT) WHERE id = 5"},
        BadChildCase{"card_id_not_utf8_after_the_row_after_the_last_card",
                     "UPDATE notes SET card_id = CAST(X'F4FF' AS TEXT) WHERE id = 5"},
        BadChildCase{"card_id_a_blob_right_after_the_last_card",
                     "DELETE FROM notes WHERE card_id > (SELECT max(card_id) FROM cards);"
                     "UPDATE notes SET card_id = X'41' WHERE id = 3"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace parvelo
