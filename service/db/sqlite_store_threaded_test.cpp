// One store shared by several threads, and two stores (connections) on one file.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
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
