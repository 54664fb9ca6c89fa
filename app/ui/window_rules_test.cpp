/*
 * Pins the window rules to literal answers, one test per group of rules: keys, card scrolling and
 * tiles, connection status, toast, header and view choice. Most of the tests walk a table of cases
 * and print the inputs on failure. The numbers are written out rather than computed from shared
 * constants, so a changed measure in the rules fails here until the table is changed too.
 */
#include "app/ui/window_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvelo {
namespace {

// A press, the window state it meets and the action expected. The name identifies the row in a
// failure message and is not compared.
struct KeyCase {
    const char* name;
    KeyPress press;
    KeyContext context;
    KeyAction expected;
};

// Builds a press with no modifiers. Non-ASCII texts are given as UTF-8 bytes, so the four bytes of
// the emoji case become one character, held as two UTF-16 units.
KeyPress key(int code, const char* text = "") { return KeyPress{code, QString::fromUtf8(text)}; }

// Works on its own copy of the press, so the result can go straight into a row. The four bools are
// positional: shift, control, alt, meta.
KeyPress with_mods(KeyPress press, bool shift, bool control, bool alt, bool meta) {
    press.shift = shift;
    press.control = control;
    press.alt = alt;
    press.meta = meta;
    return press;
}

constexpr KeyContext idle{};
// The flags are set by position: search focus, lookup open, settings open. Reordering the fields
// of KeyContext would compile and silently change what these states mean.
constexpr KeyContext search_focused{true, false, false};
constexpr KeyContext lookup_open{false, true, false};
constexpr KeyContext settings_open{false, false, true};

TEST(ClassifyKey, FollowsTheKeyRulesInOrder) {
    // Covers both halves of the rule order. Escape in the settings and F5 in the lookup still act,
    // which holds only while the fixed keys are decided before the overlays. A plain letter in the
    // same states is passed on. The last group shows that code and text are separate hurdles: F2
    // with "x" fails the first, key 0 with a control character passes it and fails the second.
    const std::vector<KeyCase> cases = {
        {"up", key(Qt::Key_Up), idle, KeyAction::PreviousTab},
        {"down", key(Qt::Key_Down), idle, KeyAction::NextTab},
        {"escape", key(Qt::Key_Escape, "\x1b"), idle, KeyAction::Escape},
        {"home", key(Qt::Key_Home), idle, KeyAction::Home},
        {"end", key(Qt::Key_End), idle, KeyAction::End},
        {"f5", key(Qt::Key_F5), idle, KeyAction::RefreshAll},
        // The fixed keys act whatever the modifiers, overlays and focus.
        {"ctrl+up", with_mods(key(Qt::Key_Up), false, true, false, false), idle, KeyAction::PreviousTab},
        {"shift+down", with_mods(key(Qt::Key_Down), true, false, false, false), idle, KeyAction::NextTab},
        {"escape in settings", key(Qt::Key_Escape, "\x1b"), settings_open, KeyAction::Escape},
        {"f5 in lookup", key(Qt::Key_F5), lookup_open, KeyAction::RefreshAll},
        {"end in search", key(Qt::Key_End), search_focused, KeyAction::End},
        // Printable keys start a search only when nothing else takes them.
        {"letter", key(Qt::Key_A, "a"), idle, KeyAction::TypeToSearch},
        {"shift letter", with_mods(key(Qt::Key_A, "A"), true, false, false, false), idle, KeyAction::TypeToSearch},
        {"digit", key(Qt::Key_7, "7"), idle, KeyAction::TypeToSearch},
        {"space", key(Qt::Key_Space, " "), idle, KeyAction::TypeToSearch},
        {"accented", key(Qt::Key_Eacute, "\xc3\xa9"), idle, KeyAction::TypeToSearch},
        {"emoji", key(0, "\xf0\x9f\x93\xa6"), idle, KeyAction::TypeToSearch},
        {"letter with search focus", key(Qt::Key_A, "a"), search_focused, KeyAction::PassOn},
        {"letter in lookup", key(Qt::Key_A, "a"), lookup_open, KeyAction::PassOn},
        {"letter in settings", key(Qt::Key_A, "a"), settings_open, KeyAction::PassOn},
        {"ctrl+f", with_mods(key(Qt::Key_F, "\x06"), false, true, false, false), idle, KeyAction::PassOn},
        {"alt+f", with_mods(key(Qt::Key_F, "f"), false, false, true, false), idle, KeyAction::PassOn},
        {"meta+f", with_mods(key(Qt::Key_F, "f"), false, false, false, true), idle, KeyAction::PassOn},
        {"tab", key(Qt::Key_Tab, "\t"), idle, KeyAction::PassOn},
        {"return", key(Qt::Key_Return, "\r"), idle, KeyAction::PassOn},
        {"backspace", key(Qt::Key_Backspace, "\b"), idle, KeyAction::PassOn},
        {"delete", key(Qt::Key_Delete, "\x7f"), idle, KeyAction::PassOn},
        {"shift alone", key(Qt::Key_Shift), idle, KeyAction::PassOn},
        {"control alone", key(Qt::Key_Control), idle, KeyAction::PassOn},
        {"alt alone", key(Qt::Key_Alt), idle, KeyAction::PassOn},
        {"meta alone", key(Qt::Key_Meta), idle, KeyAction::PassOn},
        // Keys without text never reach the search, even if a platform hands
        // them a private-use or control character.
        {"left arrow", key(Qt::Key_Left), idle, KeyAction::PassOn},
        {"right arrow private use", key(Qt::Key_Right, "\xef\x9c\x83"), idle, KeyAction::PassOn},
        {"page up", key(Qt::Key_PageUp), idle, KeyAction::PassOn},
        {"page down private use", key(Qt::Key_PageDown, "\xef\x9c\xad"), idle, KeyAction::PassOn},
        {"insert", key(Qt::Key_Insert), idle, KeyAction::PassOn},
        {"f1", key(Qt::Key_F1), idle, KeyAction::PassOn},
        {"f12", key(Qt::Key_F12), idle, KeyAction::PassOn},
        {"text of a special key", key(Qt::Key_F2, "x"), idle, KeyAction::PassOn},
        {"lone control character", key(0, "\x01"), idle, KeyAction::PassOn},
        {"empty text", key(Qt::Key_A), idle, KeyAction::PassOn},
    };
    // EXPECT rather than ASSERT keeps the loop going after a failure, so one run shows each broken
    // row.
    for (const auto& c : cases) {
        EXPECT_EQ(classify_key(c.press, c.context), c.expected) << c.name;
    }
}

TEST(CardListScroll, EndStopsAtTheTopWhenTheContentIsShort) {
    struct Case {
        double content;
        bool group;
        double expected;
    };
    // The cases sit around the edges: content of 628 just fills the plain view and gives 0, while
    // 597 in the group view is one more than its 596 and gives 1. Shorter content, such as 220,
    // must not give a negative offset.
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
    // Two list widths, 1128 and 798, give tiles of (1128 - 48) / 3 = 360 and (798 - 48) / 3 = 250.
    // Indexes 0 to 2 walk the columns, and 3, 5 and 7 check the wrap to later rows: index 5 at 798
    // is column 2, row 1, so x = 12 + 2 * 262 = 536 and y = 12 + 208 = 220.
    const std::vector<Case> cases = {
        {0, 1128, {12, 12, 360, 196}},  {1, 1128, {384, 12, 360, 196}}, {2, 1128, {756, 12, 360, 196}},
        {3, 1128, {12, 220, 360, 196}}, {7, 1128, {384, 428, 360, 196}}, {0, 798, {12, 12, 250, 196}},
        {1, 798, {274, 12, 250, 196}},  {2, 798, {536, 12, 250, 196}},   {5, 798, {536, 220, 250, 196}},
    };
    for (const auto& c : cases) {
        const auto tile = card_tile_placement(c.index, c.list_width);
        // The fields are compared one by one, so a failure names the coordinate that is off.
        EXPECT_EQ(tile.x, c.expected.x) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile.y, c.expected.y) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile.width, c.expected.width) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile.height, c.expected.height) << c.index << "@" << c.list_width;
    }
}

TEST(CardGrid, ContentHeightCoversWholeRowsOfThree) {
    // The inputs are card counts, although the loop calls them rows. 1, 2 and 3 share one height
    // because a started row counts in full; 4 and 7 are the first cards of the second and third
    // rows, adding 208 each.
    const std::vector<std::pair<int, int>> cases = {{0, 12}, {1, 220}, {2, 220}, {3, 220}, {4, 428}, {7, 636}};
    for (const auto& [rows, height] : cases) {
        EXPECT_EQ(card_grid_content_height(rows), height) << rows;
    }
}

TEST(CardGrid, NarrowsOnlyBesideTheProductDetailPanel) {
    EXPECT_EQ(card_list_width(false, false), 1128);
    EXPECT_EQ(card_list_width(true, false), 798);
    // An open detail panel takes no width from the list while the grid view is on.
    EXPECT_EQ(card_list_width(true, true), 1128);
    EXPECT_EQ(card_list_width(false, true), 1128);
}

TEST(ConnectionStatus, TextAndDotByCode) {
    struct Case {
        int status;
        const char* text;
        const char* color;
    };
    // Codes 1 and 4 share a colour but not a text, so both columns are needed to tell them apart.
    // 5 and -1 check that a code outside the known ones reads as disconnected instead of failing.
    const std::vector<Case> cases = {
        {0, "Not configured", "#666666"},
        {1, "Connecting...", "#f0c040"},
        {2, "Connected", "#4caf50"},
        {3, "Disconnected", "#e05050"},
        {4, "Connected (no Shopify)", "#f0c040"},
        {5, "Disconnected", "#e05050"},
        {-1, "Disconnected", "#e05050"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connection_status_text(c.status), c.text) << c.status;
        EXPECT_EQ(connection_status_color(c.status), c.color) << c.status;
    }
}

TEST(StatusToast, WidthAndXByFlagsUndoFirst) {
    struct Case {
        bool undo;
        bool error;
        int x;
        int width;
    };
    // All four flag combinations are listed. The last two rows are equal, which is what shows that
    // undo outranks error.
    const std::vector<Case> cases = {
        {false, false, 470, 260}, {false, true, 400, 400}, {true, false, 420, 360}, {true, true, 420, 360}};
    for (const auto& c : cases) {
        const auto geometry = toast_geometry(c.undo, c.error);
        EXPECT_EQ(geometry.x, c.x) << c.undo << c.error;
        EXPECT_EQ(geometry.width, c.width) << c.undo << c.error;
        // Guards the link between the two numbers: 2 * 400 + 400 and 2 * 420 + 360 both make 1200,
        // and a toast widened without moving its x would break it.
        EXPECT_EQ(geometry.x * 2 + geometry.width, 1200) << "centred";
    }
}

TEST(Header, PendingEditsTextAndSearchWidth) {
    // 1 and 2 sit on either side of the singular, and 1000 shows that the number is written
    // without a thousands separator.
    EXPECT_EQ(pending_edits_text(1), "1 edit pending");
    EXPECT_EQ(pending_edits_text(2), "2 edits pending");
    EXPECT_EQ(pending_edits_text(1000), "1000 edits pending");
    EXPECT_EQ(search_box_width(0), 974);
    // A negative count is treated like none pending, so the box keeps its full width; the first
    // pending edit already narrows it.
    EXPECT_EQ(search_box_width(-3), 974);
    EXPECT_EQ(search_box_width(1), 816);
}

TEST(ViewArea, OneViewPerFlagCombination) {
    struct Case {
        bool grid;
        bool recipient;
        bool detail;
        ViewArea expected;
    };
    // The full set of eight combinations. Rows next to each other differ in the flag that must not
    // matter: recipient without the grid, detail with it. A change that lets either one leak into
    // the other branch fails here.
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
