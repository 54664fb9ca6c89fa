/*
 * Pins what a caller sees from NoopClient: which samples a search returns, and which calls are
 * refused, accepted or answered with nothing. The search cases share one parameterised test. The
 * write and sync tests follow their calls with a search or a listing, to show that neither a
 * refused nor an accepted call left a trace.
 */
#include "app/noop_client.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace parvelo {
namespace {

std::vector<std::string> ids_of(const std::vector<CatalogItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

// The ids are compared as whole vectors, so a case fixes the order of the results as well as the
// matches.
struct SearchCase {
    const char* query;
    std::vector<std::string> ids;
};

class NoopSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(NoopSearchTest, MatchesNamesOnlyIgnoringCase) {
    NoopClient client;
    EXPECT_EQ(ids_of(client.search_items(GetParam().query)), GetParam().ids) << GetParam().query;
}

// "e c" matches across the space in "Phone Case", so the query is taken as one substring and not
// split into words. "cat-1" and "123456" are the first sample's id and code, and find nothing.
INSTANTIATE_TEST_SUITE_P(Queries, NoopSearchTest,
                         ::testing::Values(SearchCase{"", {"cat-1", "cat-2", "cat-3", "cat-4"}},
                                           SearchCase{"EAR", {"cat-1"}},
                                           SearchCase{"s", {"cat-1", "cat-2", "cat-3", "cat-4"}},
                                           SearchCase{"e c", {"cat-4"}},
                                           SearchCase{"cat-1", {}},
                                           SearchCase{"123456", {}},
                                           SearchCase{"MUG SET", {"cat-3"}}));

TEST(NoopClientTest, SampleItemsCarryTheirCodes) {
    NoopClient client;
    const auto items = client.search_items("");
    // Stops the test on a wrong size, since the lines below index up to 3.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (CatalogItem{"cat-1", "Wireless Earbuds", std::nullopt, "123456"}));
    EXPECT_EQ(items[1], (CatalogItem{"cat-2", "Laptop Stand", std::nullopt, std::nullopt}));
    EXPECT_EQ(items[2], (CatalogItem{"cat-3", "Mug Set", std::nullopt, "789012"}));
    EXPECT_EQ(items[3], (CatalogItem{"cat-4", "Phone Case", std::nullopt, std::nullopt}));
}

TEST(NoopClientTest, WritesAreRefusedAndNothingAppears) {
    NoopClient client;
    DataClient& data = client;
    const auto created = data.create_item("card", "Thing", std::nullopt, std::nullopt);
    // Must stop the test on failure: reading error() from a result that holds a value is
    // undefined.
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().text, "offline: noop client");
    const auto deactivated = data.deactivate_item("cat-1");
    ASSERT_FALSE(deactivated);
    EXPECT_EQ(deactivated.error().text, "offline: noop client");
    const auto note = data.add_note("card", "hello");
    ASSERT_FALSE(note);
    EXPECT_EQ(note.error().text, "offline: noop client");
    EXPECT_EQ(data.search_items("Thing").size(), 0u);
    EXPECT_TRUE(data.list_cards().empty());
}

TEST(NoopClientTest, SyncAndRenameSucceedAndChangeNothing) {
    NoopClient client;
    DataClient& data = client;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(data.request_sync());
        EXPECT_TRUE(data.request_resync());
    }
    EXPECT_TRUE(data.list_cards().empty());
    // No pass ever follows a request: a refresh must not wait for one.
    EXPECT_FALSE(data.runs_sync_passes());
    EXPECT_TRUE(data.update_item_field("no-such-id", "New name"));
    EXPECT_TRUE(data.update_item_field("cat-1", "Renamed"));
    // "Wireless" is part of cat-1's built-in name, so finding it shows that the accepted rename
    // above changed nothing.
    EXPECT_EQ(data.search_items("Wireless").size(), 1u);
    EXPECT_FALSE(data.recipient_detail("").has_value());
    EXPECT_FALSE(data.recipient_detail("alice").has_value());
}

}  // namespace
}  // namespace parvelo
