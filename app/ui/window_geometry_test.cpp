/*
 * Checks the window's layout rules first through the free functions, then through WindowGeometry,
 * the object the QML calls. Both rounds draw on the shared tables in window_rule_cases.h, so for
 * those cases the two must give the same answers. The card view heights, list widths and content
 * heights have their numbers written out here instead.
 */
#include "app/ui/window_geometry.h"
#include "app/ui/window_geometry_qml.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/ui/testing/window_rule_cases.h"

namespace parvelo {
namespace {

TEST(CardListScroll, EndStopsAtTheTopWhenTheContentIsShort) {
    for (const auto& c : testing::end_offset_cases) {
        EXPECT_DOUBLE_EQ(card_list_end_content_y(c.content, card_view_height(c.group)), c.expected)
            << c.content << (c.group ? " group" : "");
    }
    // The group view shows 32 less than the plain one, so the same content ends at a larger offset
    // there: 1000 high ends at 372 or at 404.
    EXPECT_EQ(card_view_height(false), 628);
    EXPECT_EQ(card_view_height(true), 596);
}

TEST(CardGrid, TilesSitInThreeColumnsOnA208Pitch) {
    for (const auto& c : testing::tile_placement_cases) {
        const auto tile = card_tile_placement(c.index, c.list_width);
        EXPECT_EQ(tile.x, c.expected.x) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile.y, c.expected.y) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile.width, c.expected.width) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile.height, c.expected.height) << c.index << "@" << c.list_width;
    }
}

TEST(CardGrid, ContentHeightCoversWholeRowsOfThree) {
    // The first number counts cards, not rows: 4 cards need two rows of three, and 2 * 208 + 12 =
    // 428. An empty list still has its margin of 12.
    const std::vector<std::pair<int, int>> cases = {{0, 12}, {1, 220}, {2, 220}, {3, 220}, {4, 428}, {7, 636}};
    for (const auto& [rows, height] : cases) {
        EXPECT_EQ(card_grid_content_height(rows), height) << rows;
    }
}

TEST(CardGrid, NarrowsOnlyBesideTheProductDetailPanel) {
    EXPECT_EQ(card_list_width(false, false), 1128);
    EXPECT_EQ(card_list_width(true, false), 798);
    // The second flag cancels the first: the width drops to 798 only when the first is set and the
    // second is not.
    EXPECT_EQ(card_list_width(true, true), 1128);
    EXPECT_EQ(card_list_width(false, true), 1128);
}

TEST(StatusToast, WidthAndXByFlagsUndoFirst) {
    for (const auto& c : testing::toast_geometry_cases) {
        const auto geometry = toast_geometry(c.undo, c.error);
        EXPECT_EQ(geometry.x, c.x) << c.undo << c.error;
        EXPECT_EQ(geometry.width, c.width) << c.undo << c.error;
        // Ties x to width, so a width changed without its x fails here. For example, 2 * 470 + 260
        // = 1200.
        EXPECT_EQ(geometry.x * 2 + geometry.width, 1200) << "centred";
    }
}

TEST(Header, SearchWidth) {
    for (const auto& c : testing::pending_edits_cases) {
        EXPECT_EQ(search_box_width(c.count), c.search_width) << c.count;
    }
}

TEST(ViewArea, OneViewPerFlagCombination) {
    for (const auto& c : testing::view_area_cases) {
        EXPECT_EQ(view_area(c.grid, c.recipient, c.detail), c.expected) << c.grid << c.recipient << c.detail;
    }
}

// The QML's Geometry answers with the same rules; the group view's flag
// picks the visible height the end offset is measured against.
TEST(QmlGeometry, EndOffsetUsesTheVisibleHeightOfTheCurrentLayout) {
    const WindowGeometry geometry;
    // The object takes the layout flag where the free function takes a height, so this also checks
    // that the flag is turned into the right height.
    for (const auto& c : testing::end_offset_cases) {
        EXPECT_DOUBLE_EQ(geometry.card_list_end_content_y(c.content, c.group), c.expected)
            << c.content << (c.group ? " group" : "");
    }
    EXPECT_EQ(geometry.card_view_height(false), 628);
    EXPECT_EQ(geometry.card_view_height(true), 596);
}

TEST(QmlGeometry, ToastTilesAndSearchBoxFollowTheRules) {
    const WindowGeometry geometry;
    for (const auto& c : testing::toast_geometry_cases) {
        EXPECT_EQ(geometry.toast_x(c.undo, c.error), c.x) << c.undo << c.error;
        EXPECT_EQ(geometry.toast_width(c.undo, c.error), c.width) << c.undo << c.error;
    }
    for (const auto& c : testing::tile_placement_cases) {
        // The map is read by key string; a missing or misspelt key would make toInt() give 0 and
        // fail against an expected value other than 0.
        const QVariantMap tile = geometry.card_tile_placement(c.index, c.list_width);
        EXPECT_EQ(tile.value(QStringLiteral("x")).toInt(), c.expected.x) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile.value(QStringLiteral("y")).toInt(), c.expected.y) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile.value(QStringLiteral("width")).toInt(), c.expected.width) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile.value(QStringLiteral("height")).toInt(), c.expected.height) << c.index << "@" << c.list_width;
    }
    EXPECT_EQ(geometry.card_grid_content_height(4), 428);
    for (const auto& c : testing::pending_edits_cases) {
        EXPECT_EQ(geometry.search_box_width(c.count), c.search_width) << c.count;
    }
}

}  // namespace
}  // namespace parvelo
