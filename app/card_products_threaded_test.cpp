// Storing a card's products while another thread stores notes on the card:
// the products' write reads the card, then writes it back, and a note stored
// between the two must not be lost by that write.
#include "app/card_products.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/eventually.h"
#include "app/testing/temp_home.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

TEST(CardProductsThreads, NotesStoredWhileTheProductsAreWrittenAllSurvive) {
    testing_support::TempHome home;
    auto opened = SqliteStore::open(home.root() / "parvelo.db");
    ASSERT_TRUE(opened.has_value()) << opened.error().debug_text();
    const auto store = *opened;
    Card card;
    card.card_id = "alice";
    card.recipient_name = "alice";
    card.notes = {Note{.note_date = "2026-01-01", .content = "first"}};
    ASSERT_TRUE(store->save_card(card).has_value());

    // Many references: writing them out keeps each write's read and its store
    // apart long enough for notes to arrive in between.
    std::vector<std::string> names;
    std::vector<ProductRef> refs;
    for (int i = 0; i < 400; ++i) {
        names.push_back("Lens " + std::to_string(i));
        refs.push_back(ProductRef{"p" + std::to_string(i), "S-" + std::to_string(i)});
    }
    constexpr int product_writes = 30;
    std::atomic<int> writes{0};
    std::thread products([&] {
        for (int i = 0; i < product_writes; ++i) {
            // Every other write drops the last product, so each one changes the card.
            const auto count = refs.size() - static_cast<std::size_t>(i % 2);
            const std::vector<std::string> written_names(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
            const std::vector<ProductRef> written_refs(refs.begin(), refs.begin() + static_cast<std::ptrdiff_t>(count));
            EXPECT_TRUE(store_card_products(*store, "alice", written_names, written_refs).has_value());
            writes.fetch_add(1);
        }
    });
    ASSERT_TRUE(testing_support::eventually([&] { return writes.load() > 0; }));
    std::set<std::string> stored_notes{"first"};
    while (writes.load() < product_writes) {
        const std::string text = "note " + std::to_string(stored_notes.size());
        EXPECT_TRUE(store->insert_note("alice", Note{.note_date = "2026-01-02", .content = text}).has_value());
        stored_notes.insert(text);
    }
    products.join();

    auto stored = store->load_card("alice");
    ASSERT_TRUE(stored.has_value());
    ASSERT_TRUE(stored->has_value());
    std::set<std::string> kept;
    for (const auto& note : (*stored)->notes) kept.insert(note.content);
    EXPECT_EQ(kept, stored_notes) << "a note stored meanwhile was written over";
    EXPECT_EQ((*stored)->notes.size(), stored_notes.size());
    EXPECT_EQ((*stored)->product_names.size(), names.size() - 1);
}

}  // namespace
}  // namespace parvelo
