/*
 * Checks the entry store through its public methods, the error texts, and the recipient diff and
 * pull. Store tests each build their own store, so no state passes between them. Tables of cases
 * drive the search, error and diff tests, with one test body run for each row. The pull tests put
 * a fake client in place of the real one and a small mapper that reads only titles, which lets the
 * expected recipients, warnings and diff be worked out by hand.
 */
#include "service/entities/entity_store.h"

#include <gtest/gtest.h>

#include "service/entities/testing/fake_project_client.h"

#include <algorithm>
#include <regex>
#include <set>


namespace parvelo {
namespace {

using ::testing::TestWithParam;
using ::testing::ValuesIn;

// ---------------------------------------------------------------- catalogue

TEST(EntityStoreItems, CreateGivesDistinctVersionOneActiveEntries) {
    EntityStore store;
    // Both calls get identical arguments, so the ids alone tell the entries apart and nothing is
    // merged.
    const std::string a = store.create_item("card-1", "Widget", "https://img/x.jpg", "W-1");
    const std::string b = store.create_item("card-1", "Widget", "https://img/x.jpg", "W-1");
    EXPECT_NE(a, b);

    // The third group must start with 4 and the fourth with 8, 9, a or b, which are the digits
    // that random_uuid_v4 forces by its bit masks.
    const std::regex uuid_v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const std::string& id : {a, b}) {
        EXPECT_TRUE(std::regex_match(id, uuid_v4)) << id;
        const auto entry = store.item(id);
        // This must stop the test when the entry is missing, since the lines below dereference it.
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->id, id);
        EXPECT_EQ(entry->card_id, "card-1");
        EXPECT_EQ(entry->name, "Widget");
        EXPECT_EQ(entry->image_url, "https://img/x.jpg");
        EXPECT_EQ(entry->code, "W-1");
        EXPECT_EQ(entry->version, 1U);
        EXPECT_TRUE(entry->active);
    }
}

TEST(EntityStoreItems, RandomIdsDoNotRepeat) {
    std::set<std::string> ids;
    // The set drops repeats, so one duplicate would leave fewer than 2000 elements. With 122
    // random bits in each id, a chance collision is not a practical concern.
    for (int i = 0; i < 2000; ++i) ids.insert(random_uuid_v4());
    EXPECT_EQ(ids.size(), 2000U);
}

TEST(EntityStoreItems, EachUpdateRaisesTheVersionByOneAndKeepsOtherFields) {
    EntityStore store;
    const std::string id = store.create_item("card-1", "Old", std::nullopt, std::nullopt);
    ASSERT_TRUE(store.update_item_field(id, "New").has_value());
    EXPECT_EQ(store.item(id)->version, 2U);
    // A second rename shows that the version counts on from the stored value, 1 to 2 to 3, and is
    // not merely set to 2.
    ASSERT_TRUE(store.update_item_field(id, "Newer").has_value());
    const auto entry = store.item(id);
    EXPECT_EQ(entry->version, 3U);
    EXPECT_EQ(entry->name, "Newer");
    EXPECT_EQ(entry->card_id, "card-1");
    EXPECT_EQ(entry->image_url, std::nullopt);
    EXPECT_TRUE(entry->active);
}

TEST(EntityStoreItems, PutItemChecksTheStoredVersion) {
    EntityStore store;
    CatalogEntry entry{"fixed-id", "card", "v", std::nullopt, std::nullopt, 0, true};
    // put_item takes the entry by value, so its version field here stays 0 through all three
    // calls. That the writes still succeed shows that the second argument is compared, not the
    // field.
    ASSERT_EQ(store.put_item(entry, 0), 1U);
    ASSERT_EQ(store.put_item(entry, 1), 2U);
    ASSERT_EQ(store.put_item(entry, 2), 3U);

    CatalogEntry changed = entry;
    changed.name = "must not land";
    // Version 3 is stored and 5 is expected, so the write is refused with both numbers reported,
    // and the name and version checked below stay as they were.
    const auto conflict = store.put_item(changed, 5);
    ASSERT_FALSE(conflict.has_value());
    EXPECT_EQ(conflict.error(), (VersionConflict{5, 3}));
    EXPECT_EQ(store.item("fixed-id")->name, "v");
    EXPECT_EQ(store.item("fixed-id")->version, 3U);

    // The same entry is accepted once the expected version matches, so only the version caused the
    // refusal. The name that was kept out before is now the stored one.
    EXPECT_EQ(store.put_item(changed, 3), 4U);
    EXPECT_EQ(store.item("fixed-id")->name, "must not land");
}

TEST(EntityStoreItems, PutItemOfANewIdStoresVersionOneWhateverWasExpected) {
    EntityStore store;
    // The last value is the largest 64-bit number, where adding one would wrap to 0. A new id gets
    // version 1 without that sum, so it must work as well.
    for (const std::uint64_t expected : {0ULL, 1ULL, 7ULL, 18446744073709551615ULL}) {
        // The 42 in the version field must be ignored too, and each round uses an id of its own so
        // that it is an insert.
        CatalogEntry entry{"id-" + std::to_string(expected), "c", "n", std::nullopt, std::nullopt, 42,
                           true};
        EXPECT_EQ(store.put_item(entry, expected), 1U);
        EXPECT_EQ(store.item(entry.id)->version, 1U);
    }
}

TEST(EntityStoreItems, DeactivatedEntriesLeaveEverySearchButCanStillBeRenamed) {
    EntityStore store;
    const std::string kept = store.create_item("c", "Wireless Earbuds", std::nullopt, std::nullopt);
    const std::string hidden = store.create_item("c", "Wired Earbuds", std::nullopt, std::nullopt);
    ASSERT_TRUE(store.deactivate_item(hidden).has_value());
    // The entry stays in the map after the first call, so the second finds it again instead of
    // reporting NotFound.
    ASSERT_TRUE(store.deactivate_item(hidden).has_value()) << "deactivating twice succeeds";
    EXPECT_EQ(store.item(hidden)->version, 1U) << "deactivation keeps the version";
    EXPECT_FALSE(store.item(hidden)->active);

    // The three queries would each match the hidden entry if it were active: the empty one lists
    // everything, and the other two occur in its name. "Wired" matches no other name, so its
    // result is empty.
    for (const char* query : {"", "ear", "Wired"}) {
        for (const CatalogItem& item : store.search_items(query)) {
            EXPECT_NE(item.id, hidden) << "query '" << query << "'";
        }
    }
    EXPECT_EQ(store.search_items("").size(), 1U);
    EXPECT_EQ(store.search_items("")[0].id, kept);

    ASSERT_TRUE(store.update_item_field(hidden, "Renamed").has_value());
    EXPECT_EQ(store.item(hidden)->name, "Renamed");
    EXPECT_EQ(store.item(hidden)->version, 2U);
    // The rename writes back a full copy of the entry, which carries the cleared flag with it.
    EXPECT_FALSE(store.item(hidden)->active) << "a rename does not bring the entry back";
}

// The names must be listed in byte order, because the test sorts the search result that way before
// comparing. Non-ASCII names therefore come after the ASCII ones.
struct SearchCase {
    const char* query;
    std::vector<std::string> expected_names;  // sorted
};

class EntityStoreSearch : public TestWithParam<SearchCase> {};

TEST_P(EntityStoreSearch, MatchesNamesIgnoringCase) {
    EntityStore store;
    // Each image address is built from the entry's own name, so the loop below can tell whether a
    // result mixes fields of different entries.
    for (const char* name : {"Wireless Earbuds", "Headphones", "ÄPFEL Case", "ΟΔΟΣ Map", "İstanbul mug"}) {
        (void)store.create_item("card", name, "https://img/" + std::string(name), "code");
    }
    std::vector<std::string> names;
    for (const CatalogItem& item : store.search_items(GetParam().query)) {
        names.push_back(item.name);
        EXPECT_EQ(item.image_url, "https://img/" + item.name);
        EXPECT_EQ(item.code, "code");
    }
    // Results come in the order of an unordered map, which must not influence the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, GetParam().expected_names);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, EntityStoreSearch,
    ValuesIn(std::vector<SearchCase>{
        {"EAR", {"Wireless Earbuds"}},
        {"phone", {"Headphones"}},
        {"", {"Headphones", "Wireless Earbuds", "ÄPFEL Case", "İstanbul mug", "ΟΔΟΣ Map"}},
        {"äpfel", {"ÄPFEL Case"}},
        {"οδος", {"ΟΔΟΣ Map"}},
        {"i\xCC\x87stanbul", {"İstanbul mug"}},
        {"zzz", {}},
    }));

// ---------------------------------------------------------------- errors

struct ErrorCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // Receives the store made by the test body, so the table itself holds no store.
    std::function<std::expected<void, EntityStoreError>(EntityStore&)> call;
    EntityStoreError expected;
    const char* debug;
};

class EntityStoreErrors : public TestWithParam<ErrorCase> {};

// The store holds one unrelated entry while the call fails, so the test can also see that the
// failure left its name and version alone.
TEST_P(EntityStoreErrors, ReportKindTextAndDebugText) {
    EntityStore store;
    const std::string existing = store.create_item("c", "n", std::nullopt, std::nullopt);
    const auto result = GetParam().call(store);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GetParam().expected);
    EXPECT_EQ(result.error().debug_text(), GetParam().debug);
    EXPECT_EQ(store.item(existing)->version, 1U) << "a failed call changes nothing";
    EXPECT_EQ(store.item(existing)->name, "n");
}

// In the last row the id holds a quote and a line break. The error's text keeps both as they are,
// while the debug text escapes them and stays on one line. The raw string literals show those
// escapes exactly as they are written out.
INSTANTIATE_TEST_SUITE_P(
    Calls, EntityStoreErrors,
    ValuesIn(std::vector<ErrorCase>{
        {"update_missing", [](EntityStore& s) { return s.update_item_field("nope", "x"); },
         {EntityStoreErrorKind::NotFound, "item nope not found"}, R"(NotFound("item nope not found"))"},
        {"deactivate_missing", [](EntityStore& s) { return s.deactivate_item("gone-id"); },
         {EntityStoreErrorKind::NotFound, "item gone-id not found"},
         R"(NotFound("item gone-id not found"))"},
        {"recipient_detail",
         [](EntityStore& s) -> std::expected<void, EntityStoreError> {
             // The detail result has another value type than the table's calls, so only its error
             // is passed on and a success would become an empty value.
             auto r = s.recipient_detail("alice");
             if (!r) return std::unexpected(r.error());
             return {};
         },
         {EntityStoreErrorKind::NotFound, "recipient alice not found"},
         R"(NotFound("recipient alice not found"))"},
        {"quoted_id", [](EntityStore& s) { return s.update_item_field("a\"b\nc", "x"); },
         {EntityStoreErrorKind::NotFound, "item a\"b\nc not found"},
         R"(NotFound("item a\"b\nc not found"))"},
    }),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The errors are built by hand, which checks the names without having to bring a store into each
// state. An empty text still gets its pair of quotes.
TEST(EntityStoreErrorText, EveryKindHasItsDebugName) {
    EXPECT_EQ((EntityStoreError{EntityStoreErrorKind::Conflict,
                                "item x version conflict: expected 5 got 3"})
                  .debug_text(),
              R"(Conflict("item x version conflict: expected 5 got 3"))");
    EXPECT_EQ((EntityStoreError{EntityStoreErrorKind::Unavailable, ""}).debug_text(),
              R"(Unavailable(""))");
}

// Display texts are sentences and debug texts are names. Only the transport kind shows a message
// in its debug form, quoted with the same escapes as the store's errors. With an empty message its
// display text keeps the colon and the space after it.
TEST(ProjectClientErrorText, DisplayAndDebugTextsPerKind) {
    EXPECT_EQ(ProjectClientError::unauthorized().display_text(), "GitHub authentication failed");
    EXPECT_EQ(ProjectClientError::unauthorized().debug_text(), "Unauthorized");
    EXPECT_EQ(ProjectClientError::not_found().display_text(), "GitHub issue not found");
    EXPECT_EQ(ProjectClientError::not_found().debug_text(), "NotFound");
    EXPECT_EQ(ProjectClientError::transport("").display_text(), "GitHub transport error: ");
    EXPECT_EQ(ProjectClientError::transport("boom \"x\"\n").debug_text(), R"(Transport("boom \"x\"\n"))");
}

// ---------------------------------------------------------------- recipients

ProjectRecipient recipient(std::string key, std::string item_id = "item",
                           std::optional<std::string> discord_username = std::nullopt) {
    // By default the item id is the same and the Discord name is absent, so two recipients made
    // from the same key alone count as unchanged.
    ProjectRecipient r;
    r.recipient_key = std::move(key);
    r.github_item_id = std::move(item_id);
    r.discord_username = std::move(discord_username);
    return r;
}

// Going from known to fresh must give the expected diff; swapping the two lists would swap added
// and removed.
struct DiffCase {
    const char* name;
    std::vector<ProjectRecipient> known;
    std::vector<ProjectRecipient> fresh;
    RecipientDiff expected;
};

class RecipientDiffs : public TestWithParam<DiffCase> {};

TEST_P(RecipientDiffs, ListAddedChangedAndRemovedKeys) {
    EXPECT_EQ(EntityStore::diff_recipients(GetParam().known, GetParam().fresh), GetParam().expected);
}

std::vector<DiffCase> diff_cases() {
    // The base recipient has both Discord fields set, so each variant below can differ from it in
    // a chosen way.
    ProjectRecipient full = recipient("carol", "I_3", "carol#1");
    full.discord_user_id = "99";
    full.purpose = "Review";
    full.product_names = {"A", "B"};

    // Only fields outside the comparison are altered here, so the diff against the base must be
    // empty.
    ProjectRecipient other_fields = full;
    other_fields.purpose = "Gift";
    other_fields.purpose_color = "#e05050";
    other_fields.vision_rx_od = "-1.25";
    other_fields.avatar_hash = "abc";
    other_fields.product_names = {"C"};
    other_fields.shopify_profile_url = "https://shop/customers/1";

    ProjectRecipient new_user_id = full;
    new_user_id.discord_user_id = "100";
    // The name is present but empty, not absent, and must still count as changed from "carol#1".
    ProjectRecipient empty_username = full;
    empty_username.discord_username = "";

    // In the sorted case "Bob" comes before "amy" because B is 0x42 and a is 0x61, and the name
    // starting with byte C3 comes last; "zed" occurs twice but is listed once. In the duplicate
    // cases the last entry decides: fresh I_2 then I_1 equals known I_1, while known I_1 then I_2
    // differs from fresh I_1.
    return {
        {"self", {full, recipient("bob")}, {full, recipient("bob")}, {}},
        {"other_fields_do_not_count", {full}, {other_fields}, {}},
        {"username_absent_to_present", {recipient("bob")}, {recipient("bob", "item", "bob#7")},
         {{}, {"bob"}, {}}},
        {"username_present_to_empty", {full}, {empty_username}, {{}, {"carol"}, {}}},
        {"user_id_changed", {full}, {new_user_id}, {{}, {"carol"}, {}}},
        {"item_id_changed", {recipient("bob", "I_1")}, {recipient("bob", "I_2")}, {{}, {"bob"}, {}}},
        {"empty_known_lists_all_added_sorted_once",
         {},
         {recipient("zed"), recipient("Bob"), recipient("amy"), recipient("zed", "other"),
          recipient("\xC3\xA9mile")},
         {{"Bob", "amy", "zed", "\xC3\xA9mile"}, {}, {}}},
        {"removed_and_added", {recipient("a"), recipient("b")}, {recipient("b"), recipient("c")},
         {{"c"}, {}, {"a"}}},
        {"later_duplicate_wins",
         {recipient("k", "I_1")},
         {recipient("k", "I_2"), recipient("k", "I_1")},
         {}},
        {"later_duplicate_in_known_wins",
         {recipient("k", "I_1"), recipient("k", "I_2")},
         {recipient("k", "I_1")},
         {{}, {"k"}, {}}},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, RecipientDiffs, ValuesIn(diff_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

using testing_support::FakeProjectClient;

// Maps rows by their "Title" alone, which is all these tests need of a mapper.
ProjectRowMapping map_by_title(const std::vector<ProjectRow>& rows) {
    ProjectRowMapping mapping;
    for (const ProjectRow& row : rows) {
        const auto title = row.fields.find("Title");
        // A row without a title yields a warning and no recipient, so the recipient list can be
        // shorter than the rows.
        if (title == row.fields.end()) {
            mapping.warnings.push_back({row.item_id, "no title"});
        } else {
            // Title and item id are copied into the recipient, which must not refer to the rows
            // because the pull clears them after mapping.
            mapping.recipients.push_back(recipient(title->second, row.item_id));
        }
    }
    return mapping;
}

TEST(ProjectPull, MapsTheRowsAndDiffsAgainstTheKnownRecipients) {
    FakeProjectClient client;
    client.items = std::vector<ProjectRow>{
        {"I_1", {{"Title", "zoe"}}},
        {"I_2", {{"Purpose", "Gift"}}},
        {"I_3", {{"Title", "amy"}}},
        {"I_4", {{"Title", "bob"}}},
    };
    // Against these, "bob" is changed because its item id goes from I_old to I_4, "gone" is
    // removed, and "amy" and "zoe" are added. Row I_2 has no title and appears only as a warning.
    const std::vector<ProjectRecipient> known{recipient("bob", "I_old"), recipient("gone", "I_9")};

    const auto result = EntityStore::pull_project_recipients(client, "PVT_node", known, map_by_title);
    ASSERT_TRUE(result.has_value()) << result.error().debug_text();
    EXPECT_EQ(client.fetched_for(), std::vector<std::string>{"PVT_node"});
    ASSERT_EQ(result->recipients.size(), 3U);
    EXPECT_EQ(result->recipients[0].recipient_key, "zoe") << "the mapper's order is kept";
    EXPECT_EQ(result->recipients[1].recipient_key, "amy");
    EXPECT_EQ(result->warnings, (std::vector<RowWarning>{{"I_2", "no title"}}));
    // The diff lists "amy" before "zoe" although the recipients keep the row order, since only the
    // diff is sorted.
    EXPECT_EQ(result->diff, (RecipientDiff{{"amy", "zoe"}, {"bob"}, {"gone"}}));
}

TEST(ProjectPull, AFailedFetchIsReturnedUnchangedAndNothingIsMapped) {
    // One error without a message and one with a message are tried, so a lost or rewritten message
    // would show as well.
    for (const ProjectClientError& error :
         {ProjectClientError::unauthorized(), ProjectClientError::transport("missing /data/node/items")}) {
        FakeProjectClient client;
        client.items = std::unexpected(error);
        bool mapper_called = false;
        const auto result = EntityStore::pull_project_recipients(
            client, "PVT_node", {}, [&](const std::vector<ProjectRow>& rows) {
                // The flag is set as soon as the mapper runs, so it also catches a mapper call
                // whose result was thrown away.
                mapper_called = true;
                return map_by_title(rows);
            });
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), error);
        EXPECT_FALSE(mapper_called);
    }
}

}  // namespace
}  // namespace parvelo
