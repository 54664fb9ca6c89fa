/*
 * Pins down the order, filtering and fallback values of the dashboard's list builders with small
 * hand-made inputs. The inputs are chosen so that a wrong rule shows: names that match only inside
 * a word, products that are not sorted, and views listed in another order than the rows. Each test
 * calls the builders directly and shares nothing with the others.
 */
#include "app/dashboard/list_rows.h"

#include "app/dashboard/card_rows.h"

#include <gtest/gtest.h>

namespace parvelo {
namespace {

TEST(ListRows, PurposeOptionsKeepTheProjectOrder) {
    // One colour is an unknown name and the other is empty; both must come out as white.
    // "Research" before "Art" shows that the options are not sorted.
    const std::vector<SelectOption> options{{"o1", "Research", "NOT_A_COLOUR"}, {"o2", "Art", ""}};
    EXPECT_EQ(collect_purpose_options(options), (std::vector<std::string>{"Research", "Art"}));
    const auto rows = option_colour_rows(options);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0], (PurposeOptionData{"Research", "o1", "#ffffff"}));
    EXPECT_EQ(rows[1].color, "#ffffff");
}

TEST(ListRows, StartUpChipsAreTheStatusesThenShowArchived) {
    const auto chips = collect_status_chips();
    // Six statuses plus the archive switch, which makes index 5 the last status and index 6 the
    // switch.
    ASSERT_EQ(chips.size(), 7U);
    EXPECT_EQ(chips[5].label, "Returned");
    EXPECT_EQ(chips[6].label, "Show archived");
    for (const auto& chip : chips) EXPECT_FALSE(chip.selected) << chip.label;
}

TEST(ListRows, PickerListsOnlyRecipientsWithoutACustomer) {
    const std::vector<RecipientOption> recipients{{"Ann Lee", "Ann Lee", "i1", false},
                                                  {"Joanna", "Joanna", "i2", false},
                                                  {"annika", "annika", "i3", true}};
    const auto keys = [](const std::vector<RecipientPickerData>& rows) {
        std::vector<std::string> result;
        for (const auto& row : rows) result.push_back(row.key);
        return result;
    };
    EXPECT_EQ(keys(collect_picker_rows(recipients, std::nullopt)), (std::vector<std::string>{"Ann Lee", "Joanna"}));
    // "Joanna" matches because "ann" may stand anywhere in the key. "annika" would match as well
    // but already has a customer.
    EXPECT_EQ(keys(collect_picker_rows(recipients, std::string("ann"))), (std::vector<std::string>{"Ann Lee", "Joanna"}));
    // The leading space is part of the query, and neither "ann lee" nor "joanna" contains " ann".
    EXPECT_TRUE(collect_picker_rows(recipients, std::string(" ann")).empty());
    EXPECT_EQ(keys(collect_picker_rows(recipients, std::string(" lee"))), (std::vector<std::string>{"Ann Lee"}));
    EXPECT_EQ(collect_picker_rows(recipients, std::nullopt)[0].label, "Ann Lee");
}

TEST(ListRows, LookupShowsTwentyMatchesInNameOrder) {
    std::vector<Product> products;
    // The loop makes 25 products, p10 to p34, so the limit of 20 really cuts the list.
    for (int i = 10; i < 35; ++i) products.push_back({"p" + std::to_string(i), "Item " + std::to_string(i), {}, {}, {}});
    products.push_back({"k", "Vision kit", {}, {}, {}});
    products.push_back({"K", "KIT box", {}, {}, {}});
    EXPECT_EQ(match_lookup_products(products, "").size(), 20U);
    EXPECT_EQ(match_lookup_products(products, "")[0]->product_id, "p10");
    // Both sides are lower-cased, so "KIT" finds "Vision kit" as well as "KIT box". The first
    // keeps its place in front although it sorts later by name.
    const auto kits = match_lookup_products(products, "KIT");
    ASSERT_EQ(kits.size(), 2U);
    EXPECT_EQ(kits[0]->product_id, "k");
}

TEST(ListRows, ProjectPathSplitsIntoThreePieces) {
    EXPECT_EQ(split_project_path("team/projects/12/views/3"), (std::vector<std::string>{"team", "projects", "12/views/3"}));
    // The empty piece between the two slashes is kept; dropping it would move "b" to second place.
    EXPECT_EQ(split_project_path("a//b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split_project_path("solo"), (std::vector<std::string>{"solo"}));
}

TEST(ListRows, TilesUnitsAndGroups) {
    EXPECT_EQ(groups_without_active_cards({{"a", true}, {"b", false}}), (std::set<std::string, std::less<>>{"b"}));
    const auto tiles = name_tiles({"Kit", "Lens"}, {"Lens"});
    ASSERT_EQ(tiles.size(), 2U);
    EXPECT_FALSE(tiles[0].archived);
    EXPECT_TRUE(tiles[1].archived);
    // A tile built from a name alone carries no product id.
    EXPECT_EQ(tiles[1].product_id, "");
    const auto catalogue = product_tile_rows({{"p1", "Kit", std::nullopt, 3}});
    EXPECT_EQ(catalogue[0].card_count, 3);
    EXPECT_EQ(catalogue[0].image_url, "");
    SerialInstance unit;
    unit.serial_id = "S-1";
    unit.product_id = "p1";
    // The unit has no card and its state was not set, so the row shows an empty card id and the
    // default "Created".
    EXPECT_EQ(serial_unit_rows({unit}), (std::vector<SerialUnitData>{{"", "S-1", "Created"}}));
    EXPECT_EQ(product_tile_sources(std::vector<Product>{{"p1", "Kit", std::string("u"), {}, {}}}),
              (std::vector<ProductTileSource>{{"p1", "Kit", "u"}}));
}

TEST(ListRows, ViewsSelectCardsByTheirId) {
    std::vector<CardData> rows(3);
    rows[0].card_id = "a";
    rows[1].card_id = "b";
    rows[2].card_id = "c";
    // Two rows share a recipient name, so a selection by name instead of id would pick the wrong
    // cards.
    rows[0].recipient_name = rows[1].recipient_name = "same";
    std::vector<CardView> views(2);
    views[0].card_id = "c";
    views[1].card_id = "b";
    const auto matching = cards_matching_views(rows, views);
    ASSERT_EQ(matching.size(), 2U);
    // The views ask for c before b, yet b comes first here; `cards_for_views` below gives the
    // opposite order for the same input.
    EXPECT_EQ(matching[0].card_id, "b");  // rows' order
    const auto mapped = cards_for_views(views, rows);
    ASSERT_EQ(mapped.size(), 2U);
    EXPECT_EQ(mapped[0].card_id, "c");  // views' order
    EXPECT_EQ(entries_of_card(rows, "a").size(), 1U);
}

}  // namespace
}  // namespace parvelo
