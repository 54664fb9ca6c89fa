// One store shared by several threads, and two stores (connections) on one file.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "service/db/sqlite_store.h"
#include "service/db/tests/store_fixture.h"

namespace parvelo {
namespace {

using testing::make_card;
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
