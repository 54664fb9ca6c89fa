#include "app/ui/window_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace parvelo {
namespace {

TEST(CardListScroll, EndStopsAtTheTopWhenTheContentIsShort) {
    struct Case {
        double content;
        bool group;
        double expected;
    };
    const std::vector<Case> cases = {
        {1000, false, 372}, {1000, true, 404}, {628, false, 0}, {220, false, 0}, {12, true, 0}, {597, true, 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(card_list_end_content_y(c.content, card_view_height(c.group)), c.expected)
            << c.content << (c.group ? " group" : "");
    }
    EXPECT_EQ(card_view_height(false), 628);
    EXPECT_EQ(card_view_height(true), 596);
}

TEST(CardGrid, TilesSitInThreeColumnsOnA208Pitch) {
    struct Case {
        int index;
        int list_width;
        TilePlacement expected;
    };
    const std::vector<Case> cases = {
        {0, 1128, {12, 12, 360, 196}},  {1, 1128, {384, 12, 360, 196}}, {2, 1128, {756, 12, 360, 196}},
        {3, 1128, {12, 220, 360, 196}}, {7, 1128, {384, 428, 360, 196}}, {0, 798, {12, 12, 250, 196}},
        {1, 798, {274, 12, 250, 196}},  {2, 798, {536, 12, 250, 196}},   {5, 798, {536, 220, 250, 196}},
    };
    for (const auto& c : cases) {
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
    struct Case {
        bool undo;
        bool error;
        int x;
        int width;
    };
    const std::vector<Case> cases = {
        {false, false, 470, 260}, {false, true, 400, 400}, {true, false, 420, 360}, {true, true, 420, 360}};
    for (const auto& c : cases) {
        const auto geometry = toast_geometry(c.undo, c.error);
        EXPECT_EQ(geometry.x, c.x) << c.undo << c.error;
        EXPECT_EQ(geometry.width, c.width) << c.undo << c.error;
        EXPECT_EQ(geometry.x * 2 + geometry.width, 1200) << "centred";
    }
}

TEST(ViewArea, OneViewPerFlagCombination) {
    struct Case {
        bool grid;
        bool recipient;
        bool detail;
        ViewArea expected;
    };
    const std::vector<Case> cases = {
        {false, false, false, ViewArea::CardGrid},      {false, true, false, ViewArea::CardGrid},
        {false, false, true, ViewArea::CardGridWithDetail}, {false, true, true, ViewArea::CardGridWithDetail},
        {true, true, false, ViewArea::RecipientGrid},   {true, true, true, ViewArea::RecipientGrid},
        {true, false, false, ViewArea::ProductsView},   {true, false, true, ViewArea::ProductsView},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view_area(c.grid, c.recipient, c.detail), c.expected) << c.grid << c.recipient << c.detail;
    }
}

}  // namespace
}  // namespace parvelo
