#include "service/entities/entity_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace parvelo {
namespace {

// Handlers on the UI thread and job threads may share one store: every
// read-modify-write must see no other writer, so no update is ever lost.
TEST(EntityStoreThreads, ConcurrentWritersLoseNoUpdate) {
    auto store = std::make_shared<EntityStore>();
    const std::string shared_id = store->create_item("card", "shared", std::nullopt, std::nullopt);

    constexpr int kThreads = 6;
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([store, shared_id, t] {
            for (int i = 0; i < kRounds; ++i) {
                ASSERT_TRUE(store->update_item_field(shared_id, "name " + std::to_string(t)).has_value());
                const std::string own = store->create_item("card", "own", std::nullopt, std::nullopt);
                if (i % 2 == 0) {
                    ASSERT_TRUE(store->deactivate_item(own).has_value());
                }
                (void)store->search_items("OWN");
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(store->item(shared_id)->version, 1U + kThreads * kRounds);
    // Half of each thread's own entries stay active, plus the shared one.
    EXPECT_EQ(store->search_items("").size(), 1U + kThreads * kRounds / 2);
}

}  // namespace
}  // namespace parvelo
