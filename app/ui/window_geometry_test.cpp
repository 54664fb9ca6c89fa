#include "app/ui/window_geometry.h"

#include <gtest/gtest.h>

#include "app/ui/testing/window_rule_cases.h"

#include <vector>

namespace parvelo {
namespace {

TEST(CardListScroll, EndStopsAtTheTopWhenTheContentIsShort) {
    for (const auto& c : window_rule_cases::end_offset) {
        EXPECT_DOUBLE_EQ(card_list_end_content_y(c.content, card_view_height(c.group)), c.expected)
            << c.content << (c.group ? " group" : "");
    }
    EXPECT_EQ(card_view_height(false), 628);
    EXPECT_EQ(card_view_height(true), 596);
}

TEST(CardGrid, TilesSitInThreeColumnsOnA208Pitch) {
    for (const auto& c : window_rule_cases::tile_placement) {
        const auto tile = card_tile_placement(c.index, c.list_width);
        EXPECT_EQ(tile.x, c.expected.x) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile.y, c.expected.y) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile.width, c.expected.width) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile.height, c.expected.height) << c.index << "@" << c.list_width;
    }
}

TEST(CardGrid, ContentHeightCoversWholeRowsOfThree) {
    const std::vector<std::pair<int, int>> cases = {{0, 12}, {1, 220}, {2, 220}, {3, 220}, {4, 428}, {7, 636}};
    for (const auto& [rows, height] : cases) {
        EXPECT_EQ(card_grid_content_height(rows), height) << rows;
    }
}

TEST(CardGrid, NarrowsOnlyBesideTheProductDetailPanel) {
    EXPECT_EQ(card_list_width(false, false), 1128);
    EXPECT_EQ(card_list_width(true, false), 798);
    EXPECT_EQ(card_list_width(true, true), 1128);
    EXPECT_EQ(card_list_width(false, true), 1128);
}

TEST(StatusToast, WidthAndXByFlagsUndoFirst) {
    for (const auto& c : window_rule_cases::toast_geometry) {
        const auto geometry = toast_geometry(c.undo, c.error);
        EXPECT_EQ(geometry.x, c.x) << c.undo << c.error;
        EXPECT_EQ(geometry.width, c.width) << c.undo << c.error;
        EXPECT_EQ(geometry.x * 2 + geometry.width, 1200) << "centred";
    }
}

TEST(ViewArea, OneViewPerFlagCombination) {
    for (const auto& c : window_rule_cases::view_area) {
        EXPECT_EQ(view_area(c.grid, c.recipient, c.detail), c.expected) << c.grid << c.recipient << c.detail;
    }
}

}  // namespace
}  // namespace parvelo
