// Loads the real window with cards and checks the card tile from outside, as
// a user and an assistive tool meet it: the geometry of its parts at both
// list widths, the context menu by the card's fields, the chips, the note
// editor, the callbacks the window receives, and that a row's state belongs
// to its card.
#include <QAccessible>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlNetworkAccessManagerFactory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/testing/qml_window_test.h"

namespace parvelo {
namespace {

using testing::collect_all;
using testing::eventually;
using testing::find_named;
using testing::position_in;
using testing::scene_centre;

// Drives the real window through a fixture: card records go in by show_cards or set_cards_row,
// synthetic mouse and key events follow, and the tile's parts are found by object name. Results
// come back through item properties, the per-card state store, and calls_, which fills once
// record_card_callbacks has run. Popups, pictures and timers need event-loop time, so tests poll
// for them with eventually. State is looked up by card id while callbacks carry the card's index,
// and many tests play one against the other. This helper supplies the base record, whose short and
// whole notes agree.
CardData card(const std::string& id) {
    CardData row = testing::card(id);
    row.initials = "A";
    row.note = "Leave at the door";
    row.latest_note = row.note;
    return row;
}

// Fields are filled by position, so the values must follow the order in which NameBadgeData
// declares its members. The initial is the first byte of the name: "Alpha" gives "A". A name that
// starts with a multi-byte UTF-8 character would be cut in the middle of it.
NameBadgeData product(const std::string& name, int color_index) {
    return NameBadgeData{name, "", name.substr(0, 1), name, color_index, false};
}

// Reads the property through QVariant and prints it as #aarrggbb, alpha first, so an opaque colour
// starts with "#ff" and a fully transparent one reads "#00000000". The item is dereferenced
// without a check, so it must exist.
std::string colour_of(QQuickItem* item, const char* property = "color") {
    return item->property(property).value<QColor>().name(QColor::HexArgb).toStdString();
}

// Shared fixture for the tests below. It adds card helpers to the window fixture: lookup by card
// id, pointer actions, and a log of the callbacks raised.
class CardRowQmlTest : public testing::QmlWindowTest {
protected:
    void SetUp() override {
        // A fatal failure inside a called function returns from that function alone. The macro
        // carries it outward, so that setup stops here instead of going on with a window that was
        // not built.
        ASSERT_NO_FATAL_FAILURE(QmlWindowTest::SetUp());
        // Key events and the activeFocusItem checks need a window that is shown and active.
        show_and_activate();
    }

    // Replaces the whole list. The ASSERT here ends this helper, not the calling test, so a caller
    // still has to check the parts it looks up.
    void show_cards(std::vector<CardData> rows) {
        window_->set_cards(std::move(rows));
        // Forces the grid to lay itself out now, so that callers can look up tiles on the very
        // next line without waiting for a frame.
        ASSERT_TRUE(QMetaObject::invokeMethod(item("card_grid_flickable"), "forceLayout"));
    }

    // Finds a tile by card id, not by position, so the lookup still holds after a reorder. Gives
    // null when no tile carries that id, which tests use to prove that a card has left the list.
    [[nodiscard]] QQuickItem* tile(const std::string& id) const {
        return item(QString::fromStdString("card_row_" + id));
    }

    // A part of the tile of `id`, by its objectName.
    [[nodiscard]] QQuickItem* part(const std::string& id, const char* name) const {
        // Null has two causes here: the card has no tile, or its tile has no such part at present.
        // A test that expects null should know by other means that the tile exists.
        QQuickItem* row = tile(id);
        return row == nullptr ? nullptr : find_named(row, QString::fromLatin1(name));
    }

    // Sends a full click at the item's centre in scene coordinates. Because it aims at a point,
    // whatever lies on top there receives it: with a menu open, a click aimed at a tile's part
    // lands outside the menu instead.
    void click(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        const QPointF centre = scene_centre(item);
        // The move comes before the press so that hover state is up to date when the button goes
        // down, as with a real pointer.
        QTest::mouseMove(view_, centre.toPoint());
        QTest::mousePress(view_, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        // The last argument makes the release wait 20 ms after the press.
        QTest::mouseRelease(view_, Qt::LeftButton, Qt::NoModifier, centre.toPoint(), 20);
    }

    // Moves the pointer without pressing. It stays there until the next move, so a hover effect
    // lasts until another hover or click.
    void hover(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        QTest::mouseMove(view_, scene_centre(item).toPoint());
    }

    // The shown context menu's frame, or null.
    [[nodiscard]] QQuickItem* menu() const { return item("menu_frame"); }

    // Expects no menu to be open yet: with one shown, the click would count as a press outside it
    // and close it. Polls for visibility because the popup may need some event-loop time to
    // appear.
    void open_menu(const std::string& id) {
        click(part(id, "more_touch_area"));
        ASSERT_TRUE(eventually([&] { return menu() != nullptr && menu()->isVisible(); }));
    }

    // Returns a map by value, so it is a snapshot: call again after a change. A key that is
    // missing converts to 0, false or an empty string, and so cannot be told from a stored
    // default.
    [[nodiscard]] QVariantMap row_state(const std::string& id) const {
        return window_->card_row_states()->state(QString::fromStdString(id));
    }

    // Records every window callback that a card tile raises, as "name(args)".
    void record_card_callbacks() {
        // Builds a handler for callbacks that carry the card index alone: index_only("copy_email")
        // called with 1 logs "copy_email(1)". The name is kept as a bare pointer, which holds
        // because string literals are passed in.
        const auto index_only = [this](const char* name) {
            return [this, name](int card_index) { calls_.push_back(std::string(name) + "(" + std::to_string(card_index) + ")"); };
        };
        // The same for callbacks with an index and a text. The text is appended raw after a comma
        // with no space or quotes, as in "save_card_note(1,Ring twice)", and expected values must
        // be spelled that way.
        const auto with_text = [this](const char* name) {
            return [this, name](int card_index, const std::string& text) {
                calls_.push_back(std::string(name) + "(" + std::to_string(card_index) + "," + text + ")");
            };
        };
        window_->on_open_product_lookup(index_only("open_product_lookup"));
        window_->on_archive_card_clicked(index_only("archive_card_clicked"));
        window_->on_archive_now_clicked(index_only("archive_now_clicked"));
        window_->on_unarchive_clicked(index_only("unarchive_clicked"));
        window_->on_copy_email(index_only("copy_email"));
        window_->on_copy_rx(index_only("copy_rx"));
        window_->on_open_discord_dm_clicked(index_only("open_discord_dm_clicked"));
        window_->on_view_customer(index_only("view_customer"));
        window_->on_view_order(index_only("view_order"));
        window_->on_open_recipient_picker(index_only("open_recipient_picker"));
        window_->on_refresh_card(index_only("refresh_card"));
        window_->on_recipient_details_opened(index_only("recipient_details_opened"));
        // Takes two integers, a card index and a product index, so neither factory above fits it.
        window_->on_remove_card_product([this](int card_index, int product_index) {
            calls_.push_back("remove_card_product(" + std::to_string(card_index) + "," + std::to_string(product_index) + ")");
        });
        window_->on_save_card_note(with_text("save_card_note"));
        window_->on_save_discord_username(with_text("save_discord_username"));
        window_->on_save_purpose(with_text("save_purpose"));
        window_->on_save_rx_od(with_text("save_rx_od"));
        window_->on_save_rx_os(with_text("save_rx_os"));
    }

    // Log of callbacks in the order they were raised. It stays empty unless record_card_callbacks
    // was called, so an "is empty" check means something only after that. Tests clear it between
    // steps to compare exact lists.
    std::vector<std::string> calls_;
};

// ---- Geometry --------------------------------------------------------------

struct WidthCase {
    // Whether the product detail is open. It decides the list width: 1128 when closed and 798 when
    // open, 330 less.
    bool detail_open;
    // The width the window must report for that state. It is checked before the geometry, so a
    // wrong list width is not mistaken for a wrong tile.
    int list_width;
};

// Runs the geometry test once for each list width, on the same fixture.
class CardRowGeometryTest : public CardRowQmlTest, public ::testing::WithParamInterface<WidthCase> {};

// Checks positions relative to card_body, most of them derived from the tile width w. Plain covers
// the layout without a secondary line, retry the one with it. The hover caption, note editor and
// menu come last because each needs the pointer and changes what the tile shows.
TEST_P(CardRowGeometryTest, PartsSitWhereTheTileWidthPutsThem) {
    const auto [detail_open, list_width] = GetParam();
    window_->set_product_detail_open(detail_open);
    ASSERT_EQ(window_->get_card_list_width(), list_width);
    // Three tiles share the width left after 48 px: (1128 - 48) / 3 = 360 and (798 - 48) / 3 =
    // 250. Both divide evenly, so the integer division loses nothing.
    const double w = (list_width - 48) / 3;

    CardData plain = card("plain");
    plain.contact_label = "";  // no secondary line
    // Three products put the add button after the third chip, which shows the pitch between chips.
    plain.product_badges = {product("Alpha", 0), product("Beta", 1), product("Gamma", 2)};
    plain.product_summary = "Alpha +2";
    plain.is_stale = true;
    plain.stale_label = "STALE";
    CardData retry = card("retry");
    retry.retry_visible = true;
    // The status date gives this card its secondary line; the plain card has none.
    retry.shipment_status_date = "2026-12-01";
    show_cards({plain, retry});

    QQuickItem* body = part("plain", "card_body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->width(), w);
    EXPECT_EQ(body->height(), 196);
    // Expected boxes in body coordinates. Downward, a gap of 4 follows each row: the pill at 42 is
    // 22 high, so the summary starts at 68; that is 16 high, so the chips start at 88; their row
    // is 40 high, so the note starts at 132. Chips are 36 wide with a step of 42, which puts the
    // third at 12 + 84.
    const struct {
        const char* name;
        double x, y, width, height;
    } fixed[] = {
        {"info_button", w - 54, 8, 20, 20},
        {"more_button", w - 30, 8, 20, 20},
        {"header_touch_area", 0, 0, w, 38},
        {"avatar_ring", 12, 8, 30, 30},
        {"stale_chip", w - 64, 40, 50, 18},
        {"recipient_name_line", 48, 8, w - 112, 30},
        // No secondary line: the status row moves up to the name line's gap.
        {"status_pill", 12, 42, 90, 22},
        {"summary_text", 12, 68, w - 24, 16},
        {"chip_row", 12, 88, w - 24, 40},
        {"card_tag_chip_0", 12, 88, 36, 36},
        {"card_tag_chip_2", 12 + 84, 88, 36, 36},
        {"add_product_group", 12 + 126, 88, 36, 36},
        {"note_line", 12, 132, w - 24, 20},
    };
    // The existence check is fatal because the reads after it dereference the item, while the
    // comparisons are not, so one run reports each wrong value with the part's name.
    for (const auto& expected : fixed) {
        QQuickItem* item = part("plain", expected.name);
        ASSERT_NE(item, nullptr) << expected.name;
        EXPECT_EQ(position_in(item, body), QPointF(expected.x, expected.y)) << expected.name;
        EXPECT_EQ(item->width(), expected.width) << expected.name;
        EXPECT_EQ(item->height(), expected.height) << expected.name;
    }
    // The part must be absent, not just hidden.
    EXPECT_EQ(part("plain", "secondary_line_label"), nullptr);

    // The retry card has a secondary line: everything below it moves down by
    // the line's height and the spacing.
    QQuickItem* retry_body = part("retry", "card_body");
    QQuickItem* muted = part("retry", "secondary_line_label");
    ASSERT_NE(muted, nullptr);
    EXPECT_EQ(position_in(muted, retry_body), QPointF(12, 42));
    // The secondary line takes the content width, the tile less 12 on either side: 336 in a 360 px
    // tile.
    EXPECT_EQ(muted->width(), w - 24);
    // Uses the line's measured height, which depends on the font, instead of a fixed number: the
    // pill starts 4 below the line's end.
    EXPECT_EQ(position_in(part("retry", "status_pill"), retry_body).y(), 42 + muted->height() + 4);
    // Without a stale chip beside it the retry chip ends at w - 82 + 66 = w - 16, so in a 360 px
    // tile it spans 278 to 344.
    EXPECT_EQ(position_in(part("retry", "retry_chip"), retry_body), QPointF(w - 82, 36));
    EXPECT_EQ(part("retry", "retry_chip")->width(), 66);

    // The hover caption covers the summary line, as wide as the tile less 28.
    hover(part("plain", "card_tag_chip_2"));
    // The caption starts at the summary line's corner, although it was the third chip, further
    // right, that was hovered.
    QQuickItem* caption = part("plain", "tag_chip_hover_caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(position_in(caption, body), QPointF(12, 68));
    EXPECT_EQ(caption->width(), w - 28);

    // The editor in the note's cell; its input and buttons by the content width.
    click(part("plain", "note_touch_area"));
    QQuickItem* editor = part("plain", "card_inline_editor");
    ASSERT_NE(editor, nullptr);
    // Content width of the editor: 360 - 24 = 336 in the wide list, 250 - 24 = 226 in the narrow
    // one.
    const double c = w - 24;
    EXPECT_EQ(position_in(editor, body), QPointF(12, 132));
    // Taller than the 20 px note line it replaces, to make room for the button row that starts at
    // 20.
    EXPECT_EQ(editor->height(), 38);
    EXPECT_EQ(part("plain", "note_input")->width(), c - 8);
    // Both buttons are placed from the right edge: with c = 336, Save is at 244 and Cancel at 288,
    // so they stand 44 apart at either list width.
    EXPECT_EQ(position_in(part("plain", "save_button"), editor), QPointF(c - 92, 20));
    EXPECT_EQ(position_in(part("plain", "cancel_button"), editor), QPointF(c - 48, 20));

    // The menu hangs from the "..." button, its right edge 10 px inside the tile.
    open_menu("plain");
    // Mapped into the body because the expected place is given in tile coordinates. For w = 360
    // the left edge is 190, and with a width of 160 the right edge is 350.
    EXPECT_EQ(menu()->mapToItem(body, QPointF(0, 0)), QPointF(w - 170, 34));
    EXPECT_EQ(menu()->width(), 160);
}

// The two widths are those the window gives the list with the product detail closed and open; the
// test asserts that pairing itself.
INSTANTIATE_TEST_SUITE_P(ListWidths, CardRowGeometryTest,
                         ::testing::Values(WidthCase{false, 1128}, WidthCase{true, 798}));

// Alone, the retry chip of a 360 px tile spans 278 to 344, which would run into the stale chip's
// 296 to 346. With both shown, the retry chip has to move left.
TEST_F(CardRowQmlTest, RetryAndStaleChipsNeverCoverEachOther) {
    CardData both = card("both");
    both.is_stale = true;
    both.stale_label = "STALE";
    both.retry_visible = true;
    show_cards({both});
    QQuickItem* body = part("both", "card_body");
    QQuickItem* stale = part("both", "stale_chip");
    QQuickItem* retry = part("both", "retry_chip");
    ASSERT_NE(stale, nullptr);
    ASSERT_NE(retry, nullptr);
    // Both boxes are expressed in the body's coordinates, since rectangles from different parents
    // could not be compared.
    const QRectF stale_box(position_in(stale, body), stale->size());
    const QRectF retry_box(position_in(retry, body), retry->size());
    EXPECT_FALSE(stale_box.intersects(retry_box));
    // The literal 360 relies on the window starting with the product detail closed.
    EXPECT_EQ(stale_box.topLeft(), QPointF(360 - 64, 40));
    // The stale chip keeps its place and the retry chip gives way: its right edge comes to 296 - 4
    // = 292.
    EXPECT_EQ(retry_box.right() + 4, stale_box.left());
    EXPECT_LE(retry_box.right(), 360 - 12);
}

// ---- Context menu ------------------------------------------------------------

struct MenuCase {
    // Also becomes the test's name suffix, so it must be unique and made of letters, digits and
    // underscores.
    const char* label;
    // Changes just the fields that matter to the case, on a card whose refresh entry has been
    // switched off.
    std::function<void(CardData&)> fill;
    std::vector<const char*> entries;  // in column order, the archive entry last
    // Height of the whole frame: 8 for the padding, 28 for each entry and 11 for each separator.
    double height;
};

// One test for each combination of card fields that shapes the menu.
class CardMenuTest : public CardRowQmlTest, public ::testing::WithParamInterface<MenuCase> {};

// Checks the same menu in two ways: which entries exist, and whether they stack without gaps or
// overlaps up to the stated height. Entries a case does not list must be absent.
TEST_P(CardMenuTest, EntriesAndHeightFollowTheCard) {
    CardData row = card("menu");
    // Turned off first, so a case that fills in nothing is left with the archive entry alone.
    row.menu_entry_visible = false;
    GetParam().fill(row);
    show_cards({row});
    open_menu("menu");
    // The complete column in display order. The loop walks this list, not the case's own, so that
    // an unwanted entry is caught as well as a missing one.
    const std::vector<const char*> all = {
        "card_menu_pick_recipient", "card_menu_separator_recipient", "card_menu_open_discord_dm",
        "card_menu_copy_email", "card_menu_separator_contact", "card_menu_view_customer",
        "card_menu_view_order", "card_menu_separator_shop", "card_menu_retry_item", "archive_entry"};
    // Running offset of the next entry, starting below the 4 px top padding.
    double y = 4;
    for (const char* name : all) {
        // Compares as std::string because two const char* values would be compared by address, not
        // by content.
        const bool wanted = std::find_if(GetParam().entries.begin(), GetParam().entries.end(), [&](const char* entry) {
                                return std::string(entry) == name;
                            }) != GetParam().entries.end();
        QQuickItem* entry = find_named(menu(), QString::fromLatin1(name));
        // Covers both directions at once: a wanted entry must be there and an unwanted one must
        // not. It is fatal because a missing wanted entry would spoil the offsets of those after
        // it.
        ASSERT_EQ(entry != nullptr, wanted) << name;
        if (entry != nullptr) {
            // Entries sit 4 px in from the frame, which is why they are 152 wide inside a frame of
            // 160.
            EXPECT_EQ(entry->mapToItem(menu(), QPointF(0, 0)), QPointF(4, y)) << name;
            EXPECT_EQ(entry->width(), 152) << name;
            // Advances by the real height, so separators and entries need no separate treatment.
            y += entry->height();
        }
    }
    EXPECT_EQ(menu()->height(), GetParam().height);
    // The offset after the last entry plus the 4 px bottom padding must meet the same height. This
    // catches an entry that is not in the list above, which would make the frame taller than the
    // sum.
    EXPECT_EQ(y + 4, GetParam().height);
}

// Heights can be worked out by hand. With nothing filled in: 8 + 28 = 36. Unassigned: 8 + 28 + 11
// + 28 = 75. An e-mail of one space still yields its entry, since the field just has to be
// non-empty.
INSTANTIATE_TEST_SUITE_P(
    ByFields, CardMenuTest,
    ::testing::Values(
        MenuCase{"nothing", [](CardData&) {}, {"archive_entry"}, 36},
        MenuCase{"refresh_only", [](CardData& c) { c.menu_entry_visible = true; }, {"card_menu_retry_item", "archive_entry"}, 64},
        MenuCase{"unassigned",
                 [](CardData& c) { c.is_unassigned = true; },
                 {"card_menu_pick_recipient", "card_menu_separator_recipient", "archive_entry"},
                 75},
        MenuCase{"email_only",
                 [](CardData& c) {
                     // Copy, refresh and archive entries with one separator: 8 + 3 * 28 + 11 =
                     // 103. The separator named for the shop group appears although no shop entry
                     // does, while the contact separator stays away because nothing from the shop
                     // group follows the e-mail.
                     c.email = "ada@example.com";
                     c.menu_entry_visible = true;
                 },
                 {"card_menu_copy_email", "card_menu_separator_shop", "card_menu_retry_item", "archive_entry"},
                 103},
        MenuCase{"order_only",
                 [](CardData& c) { c.shopify_order_url = "https://shop.example/orders/1"; },
                 {"card_menu_view_order", "card_menu_separator_shop", "archive_entry"},
                 75},
        MenuCase{"blank_email_counts",
                 [](CardData& c) { c.email = " "; },
                 {"card_menu_copy_email", "card_menu_separator_shop", "archive_entry"},
                 75},
        MenuCase{"everything",
                 [](CardData& c) {
                     // With every condition met there are seven entries and three separators: 8 +
                     // 7 * 28 + 3 * 11 = 237.
                     c.is_unassigned = true;
                     c.discord_user_id = "42";
                     c.email = "ada@example.com";
                     c.shopify_customer_url = "https://shop.example/customers/1";
                     c.shopify_order_url = "https://shop.example/orders/1";
                     c.menu_entry_visible = true;
                 },
                 {"card_menu_pick_recipient", "card_menu_separator_recipient", "card_menu_open_discord_dm",
                  "card_menu_copy_email", "card_menu_separator_contact", "card_menu_view_customer",
                  "card_menu_view_order", "card_menu_separator_shop", "card_menu_retry_item", "archive_entry"},
                 237}),
    [](const ::testing::TestParamInfo<MenuCase>& param_info) { return std::string(param_info.param.label); });

// The archive entry is one item whose caption, colour and callback change with archive_state.
// States 2 and 3 share the caption and the callback and differ in colour.
TEST_F(CardRowQmlTest, ArchiveEntryCaptionColourAndCallbackFollowTheArchiveState) {
    record_card_callbacks();
    // Calls carry index 1 because the card under test is the second one shown.
    const struct {
        int state;
        const char* caption;
        const char* colour;
        const char* call;
    } cases[] = {
        {0, "Archive", "#fff0a030", "archive_card_clicked(1)"},
        {1, "Archive Now", "#fff0a030", "archive_now_clicked(1)"},
        {2, "Unarchive", "#ff8a92a8", "unarchive_clicked(1)"},
        {3, "Unarchive", "#fff0a030", "unarchive_clicked(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        CardData row = card("b");
        row.archive_state = c.state;
        // Shown anew in each round under the same ids, with a first card in front so that a
        // callback stuck at index 0 would be noticed.
        show_cards({card("a"), row});
        open_menu("b");
        QQuickItem* label = find_named(menu(), "archive_label");
        EXPECT_EQ(label->property("text").toString().toStdString(), c.caption);
        EXPECT_EQ(colour_of(label), c.colour);
        // Cleared right before the click, so the exact comparison covers this click and nothing
        // from an earlier round.
        calls_.clear();
        click(find_named(menu(), "archive_touch_area"));
        EXPECT_EQ(calls_, std::vector<std::string>{c.call});
        ASSERT_TRUE(eventually([&] { return menu() == nullptr; }));
        // The card's popup id has to return to 0 once the menu is gone; a leftover id would still
        // claim an open menu.
        EXPECT_EQ(row_state("b").value("context_menu_popup_id").toInt(), 0);
    }
}

// Two flags act separately: a failure decides the caption, and a running refresh decides colour,
// cursor and whether a click counts. With both set, the failure caption appears in the dimmed
// colour.
TEST_F(CardRowQmlTest, RefreshEntryFollowsTheRefreshStateAndIgnoresClicksWhileRefreshing) {
    record_card_callbacks();
    const struct {
        bool refreshing, failed;
        const char* caption;
        const char* colour;
        std::vector<std::string> calls;
    } cases[] = {
        {false, false, "Refresh", "#ff7ea8ff", {"refresh_card(0)"}},
        {true, false, "Refreshing...", "#ff555555", {}},
        {false, true, "Refresh failed - retry", "#ff7ea8ff", {"refresh_card(0)"}},
        {true, true, "Refresh failed - retry", "#ff555555", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        CardData row = card("r");
        row.refreshing = c.refreshing;
        row.refresh_failed = c.failed;
        // The record never carries the failure caption, so in the failed cases it must come from
        // refresh_failed overriding this label.
        row.refresh_label = c.refreshing ? "Refreshing..." : "Refresh";
        show_cards({row});
        open_menu("r");
        QQuickItem* entry = find_named(menu(), "card_menu_retry_item");
        QQuickItem* label = find_named(entry, "entry_label");
        EXPECT_EQ(label->property("text").toString().toStdString(), c.caption);
        EXPECT_EQ(colour_of(label), c.colour);
        // The arrow instead of the hand tells the user that the entry does nothing while a refresh
        // runs.
        EXPECT_EQ(find_named(entry, "entry_touch_area")->property("cursorShape").toInt(),
                  c.refreshing ? Qt::ArrowCursor : Qt::PointingHandCursor);
        calls_.clear();
        // A click during a refresh raises no callback, yet the menu closes in that case too, as
        // the wait below shows.
        click(entry);
        EXPECT_EQ(calls_, c.calls);
        ASSERT_TRUE(eventually([&] { return menu() == nullptr; }));
    }
}

// Checks that an open menu is bound to its card's record rather than filled once on opening, and
// that each opening gets an id of its own.
TEST_F(CardRowQmlTest, MenuFollowsTheCardWhileOpenAndARowShowsOneMenu) {
    CardData row = card("m");
    row.is_unassigned = true;
    show_cards({row});
    open_menu("m");
    // Padding 8, the pick entry 28, its separator 11, then refresh and archive at 28 each: 103 in
    // all.
    EXPECT_EQ(menu()->height(), 8 + 28 + 11 + 28 + 28);
    // Kept to compare with the id of the next menu, which has to be a different one.
    const int first_id = row_state("m").value("context_menu_popup_id").toInt();
    EXPECT_NE(first_id, 0);
    // A record with a recipient drops "Pick Recipient" and its separator.
    row.is_unassigned = false;
    window_->set_cards_row(0, row);
    // Losing one entry and one separator takes away 28 + 11 = 39, from 103 to 64, without the menu
    // being reopened.
    ASSERT_TRUE(eventually([&] { return menu()->height() == 8 + 28 + 28; }));
    // A press outside closes the menu and reaches nothing else: the "..."
    // under it opens no new menu.
    click(part("m", "more_touch_area"));
    ASSERT_TRUE(eventually([&] { return menu() == nullptr; }));
    open_menu("m");
    // A new id on reopening lets the state tell this menu from the one closed before.
    EXPECT_NE(row_state("m").value("context_menu_popup_id").toInt(), first_id);
}

// Keys pressed while a menu is shown, like presses outside it, reach nothing
// behind it: Escape closes it, and the window's keys come back with the
// focus they had.
TEST_F(CardRowQmlTest, AShownMenuTakesTheKeysAndEscapeClosesIt) {
    // A local log is used here because the window's key actions are not among the callbacks that
    // the fixture records.
    std::vector<std::string> calls;
    window_->on_escape_pressed([&] { calls.push_back("escape"); });
    window_->on_next_tab([&] { calls.push_back("next"); });
    window_->on_refresh_all([&] { calls.push_back("refresh"); });
    window_->on_type_to_search([&](std::string text) { calls.push_back("type " + text); });
    show_cards({card("k")});
    // Runs once with the focus on the window's key handler and once in the search box, since
    // closing the menu has to restore whichever had it.
    for (const bool from_search : {false, true}) {
        SCOPED_TRACE(from_search ? "search box focused" : "window focused");
        calls.clear();
        if (from_search) window_->focus_search();
        // Remembered before the menu opens, as the item that must have the focus again afterwards.
        QQuickItem* focused_before = view_->activeFocusItem();
        ASSERT_NE(focused_before, nullptr);
        open_menu("k");
        // Three kinds of key that the window could act on: an arrow, F5, and a letter that would
        // start a search.
        QTest::keyClick(view_, Qt::Key_Down);
        QTest::keyClick(view_, Qt::Key_F5);
        QTest::keyClick(view_, 'a');
        EXPECT_TRUE(calls.empty());
        // Those keys must not have closed the menu either; otherwise the Escape below would test
        // nothing.
        ASSERT_NE(menu(), nullptr);
        QTest::keyClick(view_, Qt::Key_Escape);
        ASSERT_TRUE(eventually([&] { return menu() == nullptr; }));
        // The Escape that closes the menu is used up by it and must not also count as the window's
        // Escape.
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(view_->activeFocusItem(), focused_before);
        // Checked for the window focus alone, because in the other round the search box is the one
        // that gets the key.
        if (!from_search) {
            QTest::keyClick(view_, Qt::Key_Escape);
            EXPECT_EQ(calls, std::vector<std::string>{"escape"});
        }
    }
    // An entry's click closes the menu too, and the keys are the window's again.
    window_->focus_key_handler();
    open_menu("k");
    click(find_named(menu(), "archive_touch_area"));
    ASSERT_TRUE(eventually([&] { return menu() == nullptr; }));
    // Dropped before the key press, so the comparison sees the Escape and nothing before it.
    calls.clear();
    QTest::keyClick(view_, Qt::Key_Escape);
    EXPECT_EQ(calls, std::vector<std::string>{"escape"});

    // The keys were in a note editor whose card leaves the list while the
    // menu is shown: they come to the window's keys, not to nothing.
    show_cards({card("n"), card("k")});
    click(part("n", "note_touch_area"));
    // Waits for real focus in the note field, because the point is to lose the item that the
    // closing menu would give the focus back to.
    ASSERT_TRUE(eventually([&] { return part("n", "note_input") != nullptr && part("n", "note_input")->hasActiveFocus(); }));
    open_menu("k");
    // Removes the card with the focused editor while the menu of the other card stays open.
    show_cards({card("k")});
    ASSERT_EQ(tile("n"), nullptr);
    // The first Escape goes to the menu, and the second one below has to arrive at the window.
    // Without a fallback for the lost focus item, that second key would reach nothing.
    QTest::keyClick(view_, Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return menu() == nullptr; }));
    calls.clear();
    QTest::keyClick(view_, Qt::Key_Escape);
    EXPECT_EQ(calls, std::vector<std::string>{"escape"});
}

// ---- Chips -----------------------------------------------------------------

TEST_F(CardRowQmlTest, ProductChipsTakeTheirPaletteColourAndNameTheProductOnHover) {
    record_card_callbacks();
    CardData row = card("chips");
    // Indices 0 to 7 have a colour each. The out-of-range values 9 and -1 are both expected to
    // fall back to the colour of index 7.
    const std::vector<std::pair<int, const char*>> palette = {
        {0, "#ff2a3560"}, {1, "#ff3a2a50"}, {2, "#ff2a4a3a"}, {3, "#ff4a3a2a"}, {4, "#ff2a3a4a"},
        {5, "#ff4a2a3a"}, {6, "#ff3a4a2a"}, {7, "#ff2a4a4a"}, {9, "#ff2a4a4a"}, {-1, "#ff2a4a4a"}};
    for (const auto& [index, colour] : palette) {
        // The name is the palette index plus one, so index 0 gives "P1" and -1 gives "P0". These
        // names turn up in the hover caption below.
        row.product_badges.push_back(product("P" + std::to_string(index + 1), index));
    }
    row.product_badges.back().has_image = true;
    // The card goes second so that the remove callback has to report card index 1, not the
    // default-looking 0.
    show_cards({card("first"), row});
    for (std::size_t k = 0; k < palette.size(); ++k) {
        QQuickItem* chip = part("chips", ("card_tag_chip_" + std::to_string(k)).c_str());
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(colour_of(find_named(chip, "chip_tile")), palette[k].second) << k;
        // The last chip's picture has no address to load from: its initials stay.
        EXPECT_NE(find_named(chip, "tag_chip_icon"), nullptr) << k;
    }

    QQuickItem* chip = part("chips", "card_tag_chip_1");
    // The remove button exists before any hover, at opacity 0, whereas the caption is created by
    // hovering. That is why one is checked by opacity and the other by null.
    EXPECT_EQ(find_named(chip, "remove_group")->opacity(), 0.0);
    EXPECT_EQ(find_named(chip, "tag_chip_hover_caption"), nullptr);
    hover(chip);
    ASSERT_TRUE(eventually([&] { return find_named(chip, "tag_chip_hover_caption") != nullptr; }));
    EXPECT_EQ(find_named(chip, "remove_group")->opacity(), 1.0);
    // Ten products in all: the hovered one is named and the other nine are counted.
    EXPECT_EQ(find_named(chip, "tag_chip_hover_caption_text")->property("text").toString(), "P2 +9");
    EXPECT_EQ(colour_of(find_named(chip, "remove_button")), "#dd2d3348");
    hover(find_named(chip, "remove_touch_area"));
    EXPECT_EQ(colour_of(find_named(chip, "remove_button")), "#ff3a1a1a");
    click(find_named(chip, "remove_touch_area"));
    // Card index 1 and product index 1: the second chip of the second card.
    EXPECT_EQ(calls_, std::vector<std::string>{"remove_card_product(1,1)"});
    // A click on the chip itself removes nothing.
    calls_.clear();
    click(find_named(chip, "chip_tile"));
    EXPECT_TRUE(calls_.empty());

    // With a single product there is nothing to count, so the caption is the bare name with no
    // "+0".
    CardData single = card("single");
    single.product_badges = {product("Solo", 0)};
    show_cards({single});
    hover(part("single", "card_tag_chip_0"));
    ASSERT_TRUE(eventually([&] { return part("single", "tag_chip_hover_caption_text") != nullptr; }));
    EXPECT_EQ(part("single", "tag_chip_hover_caption_text")->property("text").toString(), "Solo");
}

// A card's chips follow its products through every new record of it: the
// same number of other products, one more, and fewer.
TEST_F(CardRowQmlTest, ProductChipsFollowTheCardsProducts) {
    // Goes through four records of one card, from two products to two others, then three, then
    // one. Same-size changes matter because a view that rebuilds only when the count changes would
    // keep showing the old products.
    CardData row = card("chips");
    row.product_badges = {product("Alpha", 0), product("Beta", 1)};
    show_cards({row});
    // Looks the chip up afresh on every call, as a new record may replace the chip items and leave
    // an old pointer dangling.
    const auto chip = [&](int k) { return part("chips", ("card_tag_chip_" + std::to_string(k)).c_str()); };
    // True when the chip exists and shows both the given initial and the given colour. Null counts
    // as "not yet", so it can be polled with eventually while the items are being replaced.
    const auto shows = [&](int k, const char* initial, const char* colour) {
        QQuickItem* shown = chip(k);
        return shown != nullptr && find_named(shown, "tag_chip_icon") != nullptr &&
               find_named(shown, "tag_chip_icon")->property("text").toString() == QLatin1String(initial) &&
               colour_of(find_named(shown, "chip_tile")) == colour;
    };
    ASSERT_TRUE(eventually([&] { return shows(0, "A", "#ff2a3560") && shows(1, "B", "#ff3a2a50"); }));

    row.product_badges = {product("Gamma", 2), product("Delta", 3)};
    window_->set_cards_row(0, row);
    ASSERT_TRUE(eventually([&] { return shows(0, "G", "#ff2a4a3a") && shows(1, "D", "#ff4a3a2a"); }));
    // The caption has to follow the new products as well: the second of two reads "Delta +1".
    hover(chip(1));
    ASSERT_TRUE(eventually([&] { return part("chips", "tag_chip_hover_caption_text") != nullptr; }));
    EXPECT_EQ(part("chips", "tag_chip_hover_caption_text")->property("text").toString(), "Delta +1");

    row.product_badges.push_back(product("Echo", 4));
    window_->set_cards_row(0, row);
    ASSERT_TRUE(eventually([&] { return shows(2, "E", "#ff2a3a4a"); }));
    EXPECT_TRUE(shows(0, "G", "#ff2a4a3a"));
    // The add button stands after three chips of 36 px plus a 6 px gap each: 3 * 42 = 126 from the
    // row's start.
    EXPECT_EQ(position_in(part("chips", "add_product_group"), part("chips", "chip_row")), QPointF(3 * 42, 0));

    row.product_badges = {product("Alpha", 0)};
    window_->set_cards_row(0, row);
    // Chips beyond the new count must be gone, not left with old content, and the add button moves
    // back to 42.
    ASSERT_TRUE(eventually([&] { return chip(1) == nullptr && chip(2) == nullptr; }));
    EXPECT_TRUE(shows(0, "A", "#ff2a3560"));
    EXPECT_EQ(position_in(part("chips", "add_product_group"), part("chips", "chip_row")), QPointF(42, 0));
}

// Answers every https request from a local file, so that a chip's picture
// loads, or fails to, without a network: the host names the file.
class LocalPictures : public QQmlNetworkAccessManagerFactory {
public:
    // Holds the folder that the managers read from. The folder has to exist for as long as
    // pictures may be requested.
    explicit LocalPictures(QString folder) : folder_(std::move(folder)) {}
    // The manager gets the given parent, which then owns it; the factory keeps no pointer. It just
    // reads folder_, so several calls do not affect one another.
    QNetworkAccessManager* create(QObject* parent) override { return new Manager(folder_, parent); }

private:
    // Changes where a request goes and leaves the rest, reading the file, status and errors, to
    // the standard class.
    class Manager : public QNetworkAccessManager {
    public:
        Manager(QString folder, QObject* parent) : QNetworkAccessManager(parent), folder_(std::move(folder)) {}

    protected:
        QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
            // Works on a copy because the request comes in as const; its other settings are kept.
            QNetworkRequest local(request);
            // Other schemes pass through unchanged, so a plain http picture would not be served
            // from the folder.
            if (request.url().scheme() == QLatin1String("https")) {
                local.setUrl(QUrl::fromLocalFile(folder_ + "/" + request.url().host() + ".png"));
            }
            return QNetworkAccessManager::createRequest(op, local, data);
        }

    private:
        // The manager's own copy of the path, independent of the factory that made it.
        QString folder_;
    };
    // Handed to each manager on creation.
    QString folder_;
};

// Four products cover the possible outcomes: a picture that loads, one that fails, one with an
// address that is not https, and none. The initials may give way in the first case alone.
TEST_F(CardRowQmlTest, AProductChipShowsItsInitialsUntilItsPictureHasLoaded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(36, 36, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("loads.png")));
    LocalPictures pictures(dir.path());
    // Installed before a card with pictures is shown, so that their very first request already
    // goes through it. The engine is given a pointer to a local object, which sets the order of
    // the teardown at the end.
    engine_->setNetworkAccessManagerFactory(&pictures);

    // Keeps has_image in step with the address, so an empty url means a product without a picture.
    const auto chip_with = [](const std::string& name, const std::string& url) {
        NameBadgeData chip = product(name, 0);
        chip.image_url = url;
        chip.has_image = !url.empty();
        return chip;
    };
    // Just loads.png was written, so the host "missing" has no file. The third address names the
    // good host but uses http.
    CardData row = card("pictures");
    row.product_badges = {chip_with("Loads", "https://loads/"), chip_with("Missing", "https://missing/"),
                          chip_with("Plain", "http://loads/"), chip_with("None", "")};
    show_cards({row});
    QQuickItem* loads = part("pictures", "card_tag_chip_0");
    ASSERT_NE(loads, nullptr);
    QQuickItem* picture = find_named(loads, "tag_chip_picture");
    ASSERT_TRUE(eventually([&] { return picture->property("status").toInt() == 1; }));  // Image.Ready
    EXPECT_TRUE(picture->isVisible());
    // Once the picture is ready the initials item is removed, not merely covered.
    EXPECT_EQ(find_named(loads, "tag_chip_icon"), nullptr);

    // A picture that cannot load, one not fetched (not https) and none at all
    // keep the initials for good.
    QQuickItem* missing = part("pictures", "card_tag_chip_1");
    // Status 3 is Image.Error. Waiting for it proves that the load was tried and failed, not that
    // it was still under way when the initials were checked.
    ASSERT_TRUE(eventually([&] { return find_named(missing, "tag_chip_picture")->property("status").toInt() == 3; }));
    // Only the https ones have a picture at all.
    EXPECT_EQ(find_named(part("pictures", "card_tag_chip_2"), "tag_chip_picture"), nullptr);
    EXPECT_EQ(find_named(part("pictures", "card_tag_chip_3"), "tag_chip_picture"), nullptr);
    // The failed chip still has a picture item that must be invisible, while the other two have
    // none; the condition below accepts either.
    for (const char* name : {"card_tag_chip_1", "card_tag_chip_2", "card_tag_chip_3"}) {
        QQuickItem* chip = part("pictures", name);
        const QQuickItem* shown = find_named(chip, "tag_chip_picture");
        EXPECT_TRUE(shown == nullptr || !shown->isVisible()) << name;
        QQuickItem* icon = find_named(chip, "tag_chip_icon");
        ASSERT_NE(icon, nullptr) << name;
        EXPECT_EQ(icon->property("text").toString().size(), 1) << name;
    }
    // The picture that cannot load says so once; that line is expected here.
    auto& warnings = testing::qml_warnings();
    // erase_if both counts and removes: a result of 1 proves that the warning came exactly once,
    // and the list is left without it.
    EXPECT_EQ(std::erase_if(warnings, [](const QString& line) { return line.contains("missing.png"); }), 1U);
    // The engine asks the factory until it goes.
    window_.reset();
    // Goes after the window and before this function returns, because the factory and the folder
    // are locals that are destroyed at the closing brace.
    engine_.reset();
}

// Follows the avatar from the initial through a broken file to a real picture and then to a
// replacement. The assigned card takes its ring from purpose_color; the unassigned one uses its
// own colours and shows the customer's name.
TEST_F(CardRowQmlTest, AvatarShowsThePictureOrTheInitialInTheCardsColours) {
    CardData assigned = card("assigned");
    assigned.purpose_color = Rgba{0x11, 0x22, 0x33, 255};
    CardData unassigned = card("unassigned:order:7");
    unassigned.is_unassigned = true;
    unassigned.unassigned_customer_name = "Cleo Vance";
    unassigned.initials = "C";
    show_cards({assigned, unassigned});

    // The ring shows 0x11, 0x22, 0x33 with full alpha, straight from the record.
    EXPECT_EQ(colour_of(part("assigned", "avatar_ring")), "#ff112233");
    EXPECT_EQ(colour_of(part("assigned", "avatar_circle")), "#ff2a3560");
    EXPECT_EQ(colour_of(part("assigned", "avatar_initial")), "#ff7ea8ff");
    // The two name lines exclude each other: an assigned card has the recipient line, an
    // unassigned one the customer line.
    EXPECT_NE(part("assigned", "recipient_name_line"), nullptr);
    EXPECT_EQ(part("assigned", "customer_name_line"), nullptr);
    EXPECT_EQ(part("assigned", "avatar_image"), nullptr);

    EXPECT_EQ(colour_of(part("unassigned:order:7", "avatar_ring")), "#ff1a1e2a");
    EXPECT_EQ(colour_of(part("unassigned:order:7", "avatar_circle")), "#ff3a2a10");
    EXPECT_EQ(colour_of(part("unassigned:order:7", "avatar_initial")), "#fff0a030");
    QQuickItem* customer = part("unassigned:order:7", "customer_name_line");
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(customer->property("text").toString(), "Cleo Vance");
    EXPECT_EQ(colour_of(customer), "#fff0a030");
    EXPECT_EQ(part("unassigned:order:7", "recipient_name_line"), nullptr);

    // A decoded picture replaces the initial; a file that does not decode does not.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The suffix says PNG but the content is plain text, so the file exists and opens and yet
    // cannot be decoded.
    const QString broken = dir.filePath("41.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    assigned.avatar = ui_image_from_file(broken.toStdString());
    window_->set_cards_row(0, assigned);
    // Checked with no wait: the tile must settle on the initial as soon as the record arrives, not
    // after a failed load.
    EXPECT_NE(part("assigned", "avatar_initial"), nullptr);
    EXPECT_EQ(part("assigned", "avatar_image"), nullptr);
    const QString picture = dir.filePath("42.png");
    // Twice as wide as high, although the item that shows it must stay square.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    assigned.avatar = ui_image_from_file(picture.toStdString());
    window_->set_cards_row(0, assigned);
    QQuickItem* shown = part("assigned", "avatar_image");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(part("assigned", "avatar_initial"), nullptr);
    // The 30 px ring surrounds a 26 px circle, and the picture item takes the size of the circle
    // whatever the size of the file.
    EXPECT_EQ(shown->size(), QSizeF(26, 26));
    // The item exists before its picture has loaded; status 1 is Image.Ready.
    ASSERT_TRUE(eventually([&] { return find_named(shown, "avatar_picture")->property("status").toInt() == 1; }));
    // The picture fills the circle, and a new picture replaces it in place.
    const QPoint centre = shown->mapToScene(QPointF(13, 13)).toPoint();
    // Grabs a new frame on each call, since an earlier grab would never show a later picture. This
    // name has no alpha, hence "#ff0000" here and "#ffff0000" from colour_of.
    const auto pixel_at_centre = [&] { return view_->grabWindow().pixelColor(centre).name().toStdString(); };
    ASSERT_TRUE(eventually([&] { return pixel_at_centre() == "#ff0000"; })) << pixel_at_centre();
    // A second path with another colour, so the pixel can change just when the new file is shown.
    const QString other = dir.filePath("43.png");
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(other));
    assigned.avatar = ui_image_from_file(other.toStdString());
    window_->set_cards_row(0, assigned);
    ASSERT_TRUE(eventually([&] { return pixel_at_centre() == "#0000ff"; })) << pixel_at_centre();
}

// The badge needs both conditions, a hovered avatar and a purpose, so one card has the purpose and
// the other lacks it.
TEST_F(CardRowQmlTest, PurposeBadgeShowsWhileTheAvatarIsHoveredAndThePurposeIsSet) {
    CardData with = card("with");
    with.purpose = "Gift";
    CardData without = card("without");
    show_cards({with, without});
    hover(part("without", "avatar_ring"));
    EXPECT_EQ(part("without", "purpose_badge"), nullptr);
    hover(part("with", "avatar_ring"));
    ASSERT_TRUE(eventually([&] { return part("with", "purpose_badge") != nullptr; }));
    QQuickItem* badge = part("with", "purpose_badge");
    EXPECT_EQ(position_in(badge, part("with", "card_body")), QPointF(12, 42));
    EXPECT_EQ(badge->height(), 22);
    // The text width is rounded up to a whole pixel before 12 is added: a text of 23.4 would give
    // 24 + 12 = 36.
    EXPECT_EQ(badge->width(), std::ceil(find_named(badge, "purpose_text")->implicitWidth()) + 12);
    // Moving the pointer elsewhere on the same tile must remove the badge, so it depends on the
    // avatar and not on the tile.
    hover(part("with", "summary_text"));
    ASSERT_TRUE(eventually([&] { return part("with", "purpose_badge") == nullptr; }));
}

// ---- Callbacks -------------------------------------------------------------

TEST_F(CardRowQmlTest, EveryForwardedCallbackReachesTheWindowWithTheCardsCurrentIndex) {
    record_card_callbacks();
    show_cards({card("a"), card("b"), card("c")});
    // Kept as a pointer to show further down that the reorder moved this very item instead of
    // building a new one.
    QQuickItem* row = tile("c");
    ASSERT_NE(row, nullptr);
    // A reorder renumbers the tile; the forward reads the index at the moment.
    show_cards({card("c"), card("a"), card("b")});
    // The tile went from index 2 to index 0. An index copied when the tile was created would make
    // the calls below report 2.
    ASSERT_EQ(tile("c"), row);
    // Invoked by name on the tile, which is the way other QML code reaches the window through it;
    // the tile's own controls are clicked further down.
    const char* plain[] = {"open_product_lookup", "archive_card_clicked", "archive_now_clicked", "copy_email",
                           "copy_rx", "open_discord_dm_clicked", "view_customer", "view_order",
                           "open_recipient_picker", "refresh_card", "unarchive_clicked"};
    std::vector<std::string> expected;
    for (const char* name : plain) {
        ASSERT_TRUE(QMetaObject::invokeMethod(row, name)) << name;
        expected.push_back(std::string(name) + "(0)");
    }
    ASSERT_TRUE(QMetaObject::invokeMethod(row, "remove_card_product", Q_ARG(int, 2)));
    expected.push_back("remove_card_product(0,2)");
    for (const char* name : {"save_discord_username", "save_card_note", "save_purpose", "save_rx_od", "save_rx_os"}) {
        // The text holds a space and a non-ASCII letter, so it also checks that the conversion
        // from QString to UTF-8 loses nothing.
        ASSERT_TRUE(QMetaObject::invokeMethod(row, name, Q_ARG(QString, QStringLiteral("v é"))));
        expected.push_back(std::string(name) + "(0,v é)");
    }
    // One comparison of the whole log verifies names, arguments and order, and that no call was
    // raised twice.
    EXPECT_EQ(calls_, expected);

    // The tile's own controls.
    calls_.clear();
    click(part("c", "add_product_touch_area"));
    CardData retry = card("c");
    retry.retry_visible = true;
    // The retry chip exists just while the record asks for it, so the record has to change before
    // the chip can be clicked.
    window_->set_cards_row(0, retry);
    click(part("c", "retry_touch_area"));
    click(part("c", "info_touch_area"));
    EXPECT_EQ(calls_, (std::vector<std::string>{"open_product_lookup(0)", "refresh_card(0)", "recipient_details_opened(0)"}));
}

// Opening the details has to clear leftovers of an earlier visit. The state is dirtied by hand
// first, since a fresh one would pass without any reset.
TEST_F(CardRowQmlTest, OpeningTheDetailsResetsTheEditStateCopiesTheCardAndRecordsThePopup) {
    record_card_callbacks();
    CardData row = card("d");
    row.vision_rx_od = "-1.25";
    row.vision_rx_os = "-1.5";
    row.purpose = "Gift";
    row.discord_username = "ada";
    show_cards({row});
    auto* states = window_->card_row_states();
    states->set_flag("d", "editing_rx_od", true);
    states->set_flag("d", "detail_saved", true);
    // A leftover draft that differs from the card: opening must overwrite "typed" with the stored
    // "-1.25".
    states->set_text("d", "rx_od_draft", "typed");
    states->set_flag("d", "note_editing", true);
    click(part("d", "header_touch_area"));
    // Taken after the click, as the map does not follow later changes.
    const auto state = row_state("d");
    EXPECT_FALSE(state.value("editing_rx_od").toBool());
    EXPECT_FALSE(state.value("detail_saved").toBool());
    EXPECT_EQ(state.value("rx_od_draft").toString(), "-1.25");
    EXPECT_EQ(state.value("rx_os_draft").toString(), "-1.5");
    EXPECT_EQ(state.value("purpose_draft").toString(), "Gift");
    EXPECT_EQ(state.value("discord_username_draft").toString(), "ada");
    EXPECT_TRUE(state.value("note_editing").toBool());  // note editing goes on
    // A non-zero id marks the popup as open, and closing it sets the id back to 0.
    EXPECT_NE(state.value("detail_popup_id").toInt(), 0);
    EXPECT_TRUE(part("d", "recipient_detail_loader")->property("active").toBool());
    EXPECT_EQ(calls_, std::vector<std::string>{"recipient_details_opened(0)"});
    // Closes through the tile's own method, without the panel's close button; the next test takes
    // that other way.
    ASSERT_TRUE(QMetaObject::invokeMethod(tile("d"), "close_recipient_details"));
    EXPECT_EQ(row_state("d").value("detail_popup_id").toInt(), 0);
    EXPECT_FALSE(part("d", "recipient_detail_loader")->property("active").toBool());
}

// Checks the loaded panel itself, not just the state: its type, its link back to the tile, its
// content, and that closing destroys it.
TEST_F(CardRowQmlTest, OpenedRecipientDetailsShowTheRealPanelOfTheTileUntilClosed) {
    CardData row = card("ada");
    row.email = "ada@example.com";
    show_cards({row});
    QQuickItem* loader = part("ada", "recipient_detail_loader");
    ASSERT_NE(loader, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(tile("ada"), "open_recipient_details"));
    QObject* panel = nullptr;
    // The loader may have created the panel before it has finished opening, so both conditions are
    // polled together.
    ASSERT_TRUE(eventually([&] {
        panel = loader->property("item").value<QObject*>();
        return panel != nullptr && panel->property("opened").toBool();
    }));
    EXPECT_EQ(panel->objectName(), "recipient_detail_panel");
    // A prefix is compared because QML adds a generated suffix to the class name of a type defined
    // in a QML file.
    EXPECT_TRUE(QString::fromLatin1(panel->metaObject()->className()).startsWith("RecipientDetailPanel"))
        << panel->metaObject()->className();
    // The panel must point to the tile that opened it, since it works on that card.
    EXPECT_EQ(panel->property("card_row").value<QQuickItem*>(), tile("ada"));
    EXPECT_TRUE(panel->property("visible").toBool());
    QQuickItem* email = item("detail_email");
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->property("text").toString(), "ada@example.com");

    QQuickItem* close = item("detail_close");
    ASSERT_NE(close, nullptr);
    // Waits for a laid-out size, because the click aims at the item's centre and that is
    // meaningless while the width is 0.
    ASSERT_TRUE(eventually([&] { return close->width() > 0 && close->isVisible(); }));
    click(close);
    ASSERT_TRUE(eventually([&] { return row_state("ada").value("detail_popup_id").toInt() == 0; }));
    EXPECT_FALSE(loader->property("active").toBool());
    // An inactive loader has destroyed its item, so the panel pointer taken above must not be used
    // from here on.
    EXPECT_EQ(loader->property("item").value<QObject*>(), nullptr);
    EXPECT_EQ(item("detail_email"), nullptr);
}

// The timer keeps an absolute deadline in the card's state, so a repeated start cannot push the
// end of the confirmation back.
TEST_F(CardRowQmlTest, ConfirmationTimersEndTheirFlagsOnceFromTheCardsDeadline) {
    show_cards({card("t")});
    auto* states = window_->card_row_states();
    states->set_flag("t", "rx_copied", true);
    // Setting the running flag is what gives the card its deadline, read on the next line.
    states->set_flag("t", "copied_timer_running", true);
    const qint64 deadline = states->number("t", "copied_timer_deadline");
    EXPECT_GT(deadline, 0);
    // Setting the running flag again keeps the deadline.
    states->set_flag("t", "copied_timer_running", true);
    EXPECT_EQ(states->number("t", "copied_timer_deadline"), deadline);
    ASSERT_TRUE(eventually([&] { return !states->flag("t", "rx_copied"); }));
    EXPECT_FALSE(states->flag("t", "copied_timer_running"));
    // Zero means that no timer is pending, so the next start gets a fresh deadline.
    EXPECT_EQ(states->number("t", "copied_timer_deadline"), 0);
    // Shows that the flag did not fall early. The deadline is in milliseconds since the epoch,
    // like the clock it is compared with.
    EXPECT_GE(QDateTime::currentMSecsSinceEpoch(), deadline);
}

// ---- Note editor -------------------------------------------------------------

TEST_F(CardRowQmlTest, NoteEditorOpensSavesCancelsAndIgnoresEmptyOrUnchangedNotes) {
    record_card_callbacks();
    CardData row = card("n");
    row.badge = "Missing note";
    // The edited card is second, so the save must report index 1.
    show_cards({card("other"), row});
    auto* states = window_->card_row_states();
    EXPECT_NE(part("n", "badge_line_label"), nullptr);

    // Open: the draft is the card's note; the badge line goes with the note line.
    click(part("n", "note_touch_area"));
    ASSERT_NE(part("n", "card_inline_editor"), nullptr);
    EXPECT_EQ(part("n", "note_line"), nullptr);
    EXPECT_EQ(part("n", "badge_line_label"), nullptr);
    QQuickItem* input = part("n", "note_input");
    EXPECT_EQ(input->property("text").toString(), "Leave at the door");
    // The draft lives in the state store, keyed by card id; the input shows it and writes to it.
    EXPECT_EQ(states->text("n", "note_draft"), "Leave at the door");

    // Unchanged: nothing is raised and the editor stays.
    click(part("n", "save_touch_area"));
    // A note equal to the stored one is not worth a save, and leaving the editor open tells the
    // user that nothing was sent.
    EXPECT_TRUE(calls_.empty());
    EXPECT_NE(part("n", "card_inline_editor"), nullptr);

    // Empty: the same.
    click(input);
    // Selects the whole text and deletes it, so the draft is empty while the card still has its
    // note.
    QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view_, Qt::Key_Backspace);
    EXPECT_EQ(states->text("n", "note_draft"), "");
    click(part("n", "save_touch_area"));
    EXPECT_TRUE(calls_.empty());
    EXPECT_NE(part("n", "card_inline_editor"), nullptr);

    // Typing goes to the card's draft; Enter and Escape neither save nor close.
    click(part("n", "note_input"));
    type("Ring twice");
    EXPECT_EQ(states->text("n", "note_draft"), "Ring twice");
    // Return and Escape are tried on a draft that could be saved, so a silent save or close would
    // show in the checks that follow.
    QTest::keyClick(view_, Qt::Key_Return);
    QTest::keyClick(view_, Qt::Key_Escape);
    EXPECT_NE(part("n", "card_inline_editor"), nullptr);
    EXPECT_EQ(states->text("n", "note_draft"), "Ring twice");
    EXPECT_TRUE(calls_.empty());

    // Save: raised once with the card's index, the editor closes, the line
    // keeps the stored note until the record holds the new one.
    click(part("n", "save_touch_area"));
    EXPECT_EQ(calls_, std::vector<std::string>{"save_card_note(1,Ring twice)"});
    EXPECT_EQ(part("n", "card_inline_editor"), nullptr);
    // The tile does not show the draft as if it had been stored; it waits for the record, which
    // this test sends next.
    EXPECT_EQ(find_named(part("n", "note_line"), "note_text")->property("text").toString(), "Leave at the door");
    EXPECT_EQ(states->text("n", "note_draft"), "Ring twice");
    row.note = "Ring twice";
    row.latest_note = row.note;
    // Stands for the answer after a successful save: a record with the new text at the same index.
    window_->set_cards_row(1, row);
    EXPECT_EQ(part("n", "note_text")->property("text").toString(), "Ring twice");

    // Cancel: nothing raised; the next opening starts from the stored note.
    calls_.clear();
    click(part("n", "note_touch_area"));
    click(part("n", "note_input"));
    // End puts the cursor behind the text, so the typing appends instead of landing where the
    // click happened to fall.
    QTest::keyClick(view_, Qt::Key_End);
    type(" now");
    click(part("n", "cancel_touch_area"));
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(part("n", "card_inline_editor"), nullptr);
    EXPECT_NE(part("n", "badge_line_label"), nullptr);
    click(part("n", "note_touch_area"));
    // The cancelled " now" is gone, so opening takes the note from the card and not from the old
    // draft.
    EXPECT_EQ(part("n", "note_input")->property("text").toString(), "Ring twice");
}

// The note editor keeps the keys it is given: none of them reaches the
// window's own key actions (the tabs, Escape, Home and End, typing to search)
// while its field has the cursor, whether the click that opened the editor
// or a click into its field put it there.
TEST_F(CardRowQmlTest, KeysTypedInTheNoteEditorStayThere) {
    // Rows below and above the editing card, for a grid that would move a
    // current card with the arrows.
    show_cards({card("a"), card("b"), card("c"), card("n"), card("d"), card("e"), card("f"), card("g")});
    // Receives the window's own key actions, and must be empty after each round.
    std::vector<std::string> window_actions;
    // Makes a handler that logs a fixed name. The log is captured by reference and the name by
    // value, because the handler outlives this call.
    const auto record = [&](const char* name) { return [&window_actions, name] { window_actions.emplace_back(name); }; };
    window_->on_previous_tab(record("previous_tab"));
    window_->on_next_tab(record("next_tab"));
    window_->on_escape_pressed(record("escape_pressed"));
    window_->on_home_key_pressed(record("home_key_pressed"));
    window_->on_end_key_pressed(record("end_key_pressed"));
    window_->on_type_to_search([&](const std::string& text) { window_actions.push_back("type_to_search " + text); });
    auto* states = window_->card_row_states();
    // The first round relies on the focus given by opening the editor, the second on a click into
    // the field. Both have to lead to the same focus item.
    for (const bool click_into_field : {false, true}) {
        click(part("n", "note_touch_area"));
        ASSERT_NE(part("n", "note_input"), nullptr);
        if (click_into_field) click(part("n", "note_input"));
        ASSERT_EQ(view_->activeFocusItem(), part("n", "note_input")) << click_into_field;
        // Up and Down are mixed so that the keys would cross several rows in both directions if
        // the grid received them.
        for (const auto key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_PageUp,
                               Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End, Qt::Key_Escape}) {
            QTest::keyClick(view_, key);
        }
        // A printable key is the one that would start a search if it escaped from the field.
        type("x");
        EXPECT_EQ(window_actions, std::vector<std::string>{}) << click_into_field;
        EXPECT_EQ(view_->activeFocusItem(), part("n", "note_input")) << click_into_field;
        EXPECT_TRUE(states->flag("n", "note_editing")) << click_into_field;
        // Closes the editor, so the next round opens a new one.
        click(part("n", "cancel_touch_area"));
        ASSERT_EQ(part("n", "card_inline_editor"), nullptr);
    }
}

// What is typed right after the click that opens the editor goes into the note.
TEST_F(CardRowQmlTest, TheEditorAClickOpensTakesTheCursor) {
    show_cards({card("other"), card("n")});
    auto* states = window_->card_row_states();
    click(part("n", "note_touch_area"));
    ASSERT_NE(part("n", "note_input"), nullptr);
    EXPECT_EQ(view_->activeFocusItem(), part("n", "note_input"));
    type(", ring twice");
    // The text ends up after the existing note, so the click that opens the editor also leaves the
    // cursor at the end.
    EXPECT_EQ(states->text("n", "note_draft"), "Leave at the door, ring twice");
}

// The tile's line may hold a shortened note or a placeholder, so the editor has to open with
// latest_note. Saving must be refused for blank, empty and unchanged drafts, both in looks and in
// effect.
TEST_F(CardRowQmlTest, TheEditorOpensWithTheNewestNoteWholeAndSaveIsDimmedUntilTheDraftCanBeSaved) {
    record_card_callbacks();
    // 78 letters plus 19 more characters make 97, longer than the line shown on the tile.
    const std::string long_note = std::string(78, 'w') + " and the rest of it";
    struct Seed {
        // Card id; it is also the key under which the draft is stored.
        const char* id;
        std::string shown;   // what the tile's note line carries
        std::string latest;  // the newest note whole
    };
    // For "none" the line reads "Missing" while the card has no note, so the editor must open
    // empty. For "long" the line is 77 characters plus three dots, 80 in all, while the editor
    // needs the full 97.
    const std::vector<Seed> seeds{{"none", "Missing", ""},
                                  {"short", "Ring twice", "Ring twice"},
                                  {"long", long_note.substr(0, 77) + "...", long_note}};
    std::vector<CardData> rows;
    for (const auto& seed : seeds) {
        CardData row = card(seed.id);
        row.note = seed.shown;
        row.latest_note = seed.latest;
        rows.push_back(row);
    }
    show_cards(rows);
    struct Draft {
        // Points either to a literal or into a seed's string; the seeds are const and outlive the
        // drafts.
        const char* text;
        // Whether this draft may be saved.
        bool saves;
    };
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.id);
        click(part(seed.id, "note_touch_area"));
        ASSERT_NE(part(seed.id, "note_input"), nullptr);
        EXPECT_EQ(part(seed.id, "note_input")->property("text").toString().toStdString(), seed.latest);
        // The savable draft comes last because it closes the editor that the earlier ones need.
        // For the seed without a note, the unchanged draft is the empty one again.
        const std::vector<Draft> drafts{{"   ", false}, {"", false}, {seed.latest.c_str(), false}, {"Left with Bo", true}};
        for (const auto& draft : drafts) {
            SCOPED_TRACE(draft.text);
            calls_.clear();
            // Writes the draft straight into the store, which also shows that the Save button
            // follows the store and not just typing.
            ASSERT_TRUE(window_->card_row_states()->set_text(QString::fromLatin1(seed.id), "note_draft",
                                                            QString::fromStdString(draft.text)));
            QQuickItem* save = part(seed.id, "save_button");
            ASSERT_NE(save, nullptr);
            // Half opacity marks a draft that cannot be saved. The button is clicked all the same,
            // to prove that it is inert and not merely dim.
            EXPECT_EQ(save->opacity(), draft.saves ? 1.0 : 0.5);
            click(part(seed.id, "save_touch_area"));
            if (draft.saves) {
                // The seed's distance from the start of the vector is also its card's index, as
                // the rows were added in the same order.
                const int index = static_cast<int>(&seed - seeds.data());
                EXPECT_EQ(calls_, std::vector<std::string>{"save_card_note(" + std::to_string(index) + "," +
                                                           draft.text + ")"});
                EXPECT_EQ(part(seed.id, "card_inline_editor"), nullptr);
            } else {
                EXPECT_TRUE(calls_.empty());
                EXPECT_NE(part(seed.id, "card_inline_editor"), nullptr) << "the editor closed on a draft it did not save";
            }
        }
    }
}

// Nothing of a tile with the longest texts is drawn outside it: the gutters
// beside it keep the list's background, and the status pill's neighbourhood
// keeps the tile's.
TEST_F(CardRowQmlTest, TheLongestTextsStayInsideTheirTileAndPill) {
    // W is among the widest letters, so long runs of it press hardest against the edges of the
    // tile.
    CardData wide = card("wide");
    wide.recipient_name = std::string(60, 'W');
    wide.note = std::string(80, 'W');
    wide.latest_note = wide.note;
    wide.shipment_status = "Return In Transit";
    wide.shipment_status_date = "2024-12-14T10:22:33.123456789+00:00 (updated by the sync pass)";
    // The wide card stands in the middle, so it has a gutter and a neighbour on both sides.
    show_cards({card("left"), wide, card("right")});
    QQuickItem* body = part("wide", "card_body");
    QQuickItem* pill = part("wide", "status_pill");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(pill, nullptr);
    // Scene coordinates rounded to whole pixels, to match the pixels of the grabbed window.
    const QRect tile = body->mapRectToScene(QRectF(0, 0, body->width(), body->height())).toRect();
    const QRect pill_rect = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height())).toRect();
    // True when each pixel of the area has exactly the background colour; a single stray pixel of
    // text is enough to fail. QRect's bottom and right are the last pixels inside, hence the
    // inclusive loops.
    const auto clean = [&](const QImage& shot, QRect area, QColor background) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (shot.pixelColor(x, y) != background) return false;
            }
        }
        return true;
    };
    // The gutters between the tiles, as high as the tile, and the pill's own
    // 6 px gap before the date and the tile's 12 px margin before the pill.
    const QRect left_gutter(tile.left() - 10, tile.top(), 8, tile.height());
    // QRect::right() is the last column inside the tile, so + 3 leaves two pixels for a soft edge,
    // as the left strip does on its side.
    const QRect right_gutter(tile.right() + 3, tile.top(), 8, tile.height());
    // Three pixels inside the 6 px gap, leaving room on both sides for smoothed edges.
    const QRect after_pill(pill_rect.right() + 2, pill_rect.top(), 3, pill_rect.height());
    const QRect before_pill(tile.left() + 2, pill_rect.top(), 8, pill_rect.height());
    QImage shot;
    ASSERT_TRUE(eventually([&] {
        // A new frame for each try, since the first one may come before the tiles are fully drawn.
        shot = view_->grabWindow();
        // The background is sampled diagonally outside the tile's corner, and the tile's surface
        // near its lower left, both places where no text belongs.
        const QColor list = shot.pixelColor(tile.left() - 6, tile.top() - 6);
        const QColor surface = shot.pixelColor(tile.left() + 6, tile.bottom() - 2);
        // Demanding the known surface colour first keeps a frame that is still blank from passing
        // as evenly coloured.
        return surface == QColor("#242838") && clean(shot, left_gutter, list) && clean(shot, right_gutter, list) &&
               clean(shot, after_pill, surface) && clean(shot, before_pill, surface);
    })) << "text drawn outside its place";
    EXPECT_LE(part("wide", "status_text")->width(), pill->width());
    // The note is cut with an ellipsis at its right end instead of running on.
    EXPECT_EQ(part("wide", "note_text")->property("elide").toInt(), Qt::ElideRight);
}

// Two things are checked in the pixels: how a non-square picture fills the circle, and that new
// content under an unchanged path is not answered from a cache.
TEST_F(CardRowQmlTest, AnAvatarRewrittenAtTheSamePathShowsTheNewPictureAndANonSquareOneIsCropped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("80351110224678912.png");
    // Wider than high: red, green and blue thirds. Covering the circle keeps
    // the green middle; a stretch would bring red to the left edge.
    QImage image(60, 20, QImage::Format_RGB32);
    // Green stays in columns 20 to 39; the loop paints 0 to 19 red and 40 to 59 blue.
    image.fill(Qt::green);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            image.setPixelColor(x, y, Qt::red);
            image.setPixelColor(40 + x, y, Qt::blue);
        }
    }
    ASSERT_TRUE(image.save(path));
    CardData row = card("pic");
    row.avatar = ui_image_from_file(path.toStdString());
    show_cards({row});
    QQuickItem* shown = part("pic", "avatar_image");
    ASSERT_NE(shown, nullptr);
    const auto pixel = [&](double x, double y) {
        // Coordinates are relative to the 26 px picture item and are mapped to the window for each
        // new grab.
        return view_->grabWindow().pixelColor(shown->mapToScene(QPointF(x, y)).toPoint()).name().toStdString();
    };
    ASSERT_TRUE(eventually([&] { return pixel(13, 13) == "#00ff00"; })) << pixel(13, 13);
    // Covering scales by 26 / 20 = 1.3 to 78 x 26, and the middle 26 columns are just the green
    // third. Stretched to 26 wide instead, x = 3 would show source column 6, which is red.
    EXPECT_EQ(pixel(3, 13), "#00ff00") << "the picture is stretched, not cropped";
    EXPECT_EQ(pixel(23, 13), "#00ff00");

    // The avatar sync writes a new picture under the same name.
    image.fill(Qt::magenta);
    ASSERT_TRUE(image.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The second write may follow within the same clock tick as the first. Moving the time five
    // seconds ahead makes sure that the two files differ in modification time.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    // The image value has to be made again from the file; the old one describes the earlier
    // picture.
    row.avatar = ui_image_from_file(path.toStdString());
    window_->set_cards_row(0, row);
    ASSERT_TRUE(eventually([&] { return part("pic", "avatar_image") != nullptr && pixel(13, 13) == "#ff00ff"; }))
        << pixel(13, 13);
}

// Guards against an initial stretched over the whole circle, which would look right when centred
// but be the wrong size for an assistive tool, and against chip content drawn past its tile.
TEST_F(CardRowQmlTest, TheInitialKeepsItsNaturalSizeCentredAndTheChipClipsItsContent) {
    CardData row = card("i");
    row.initials = "W";
    row.product_badges = {product("Wide Widget", 1)};
    show_cards({row});
    QQuickItem* initial = part("i", "avatar_initial");
    ASSERT_NE(initial, nullptr);
    // The natural size rounded up, so the glyph is not cut and the item covers whole pixels.
    EXPECT_EQ(initial->width(), std::ceil(initial->implicitWidth()));
    EXPECT_EQ(initial->height(), std::ceil(initial->implicitHeight()));
    EXPECT_LT(initial->width(), 26);
    // Centred in the 26 px circle: an initial 12 wide would stand at x = 7.
    EXPECT_EQ(initial->x(), (26 - initial->width()) / 2);
    EXPECT_EQ(initial->y(), (26 - initial->height()) / 2);

    QQuickItem* clip = part("i", "chip_clip");
    ASSERT_NE(clip, nullptr);
    // Clipping is done by an item inside the chip tile, of the chip's full 36 px, and the initials
    // lie within it.
    EXPECT_TRUE(clip->clip());
    EXPECT_EQ(clip->size(), QSizeF(36, 36));
    EXPECT_EQ(clip->parentItem(), part("i", "chip_tile"));
    EXPECT_NE(find_named(clip, "tag_chip_icon"), nullptr);
}

// Fills in each field that unlocks an entry, then clicks the five entries one after another. A
// swapped pair of handlers would show as the wrong name in the log.
TEST_F(CardRowQmlTest, EachOfTheFiveMenuActionsRaisesItsOwnCallbackWithTheCardsIndex) {
    record_card_callbacks();
    CardData full = card("full");
    full.is_unassigned = true;
    full.discord_user_id = "42";
    full.email = "ada@example.com";
    full.shopify_customer_url = "https://shop.example/customers/1";
    full.shopify_order_url = "https://shop.example/orders/1";
    show_cards({card("first"), full});
    const std::vector<std::pair<const char*, const char*>> actions{
        {"card_menu_pick_recipient", "open_recipient_picker(1)"},
        {"card_menu_open_discord_dm", "open_discord_dm_clicked(1)"},
        {"card_menu_copy_email", "copy_email(1)"},
        {"card_menu_view_customer", "view_customer(1)"},
        {"card_menu_view_order", "view_order(1)"},
    };
    for (const auto& [entry, expected] : actions) {
        calls_.clear();
        // Opened again in each round, because a click on an entry closes the menu.
        open_menu("full");
        QQuickItem* item = find_named(menu(), QString::fromLatin1(entry));
        ASSERT_NE(item, nullptr) << entry;
        // Clicks the entry's own touch area, found below that entry, as the same object name is
        // used in other entries too.
        click(find_named(item, "entry_touch_area"));
        EXPECT_EQ(calls_, std::vector<std::string>{expected}) << entry;
        ASSERT_TRUE(eventually([&] { return menu() == nullptr || !menu()->isVisible(); })) << entry;
    }
}

// One card for each state, shown together, so a style that leaked from one tile to another would
// be seen.
TEST_F(CardRowQmlTest, TheTileIsStyledByItsCardsStateAndThePointer) {
    CardData active = card("active");
    active.shipment_status_date = "2024-12-14";
    active.email = "ada@example.com";
    CardData pending = card("pending");
    pending.archive_state = archive_state_to_be_archived;
    CardData archived = card("archived");
    archived.archive_state = archive_state_archived;
    CardData failed = card("failed");
    failed.refresh_failed = true;
    failed.retry_visible = true;
    show_cards({active, pending, archived, failed});
    EXPECT_EQ(tile("active")->opacity(), 1.0);
    // A card waiting to be archived is dimmed just like one already archived.
    EXPECT_EQ(tile("pending")->opacity(), 0.5);
    EXPECT_EQ(tile("archived")->opacity(), 0.5);

    EXPECT_EQ(colour_of(part("failed", "more_button"), "color"), "#ff4a2810");
    // The border is a grouped property, an object of its own, so its colour takes two reads.
    EXPECT_EQ(part("failed", "more_button")->property("border").value<QObject*>()->property("color").value<QColor>(),
              QColor("#f0a030"));
    EXPECT_NE(part("failed", "retry_chip"), nullptr);
    // The "..." button has no background in the normal state, which makes the failure colour stand
    // out.
    EXPECT_EQ(colour_of(part("active", "more_button"), "color"), "#00000000");

    // Hover lights the info button.
    EXPECT_EQ(colour_of(part("active", "info_button")), "#00000000");
    hover(part("active", "info_touch_area"));
    ASSERT_TRUE(eventually([&] { return colour_of(part("active", "info_button")) == "#ff3a4060"; }));
    hover(part("failed", "more_touch_area"));
    // A failed card's button has a hover colour of its own, different from the one that the info
    // button gets.
    ASSERT_TRUE(eventually([&] { return colour_of(part("failed", "more_button")) == "#ff5a3818"; }));

    // The line under the name: the status date, the e-mail on the Recipient tab.
    const auto secondary = [&] { return part("active", "secondary_line_label")->property("text").toString(); };
    EXPECT_EQ(secondary(), "2024-12-14");
    // Changes the tab without sending new records, so the tile itself must react to the tab.
    window_->set_current_tab(2);
    ASSERT_TRUE(eventually([&] { return secondary() == "ada@example.com"; })) << secondary().toStdString();
}

// Tiles are reused for other cards, while drafts, flags and popups belong to a card id. So a tile
// that gets another card has to drop the old state, and a card that merely moves has to keep its
// own.
TEST_F(CardRowQmlTest, ARowGivenAnotherCardDropsTheOldCardsDraftsAndClosesItsMenu) {
    record_card_callbacks();
    show_cards({card("a"), card("b")});
    auto* states = window_->card_row_states();
    click(part("a", "note_touch_area"));
    click(part("a", "note_input"));
    QTest::keyClick(view_, Qt::Key_End);
    type(" please");
    // Besides the typed draft, a running confirmation and an open menu are left behind, to cover
    // each kind of state.
    states->set_flag("a", "rx_copied", true);
    states->set_flag("a", "copied_timer_running", true);
    open_menu("a");
    // The tile item itself, to show below that it is reused for the next card.
    QQuickItem* row = tile("a");

    // Row 0 now holds another card.
    window_->set_cards_row(0, card("c"));
    ASSERT_TRUE(eventually([&] { return menu() == nullptr; }));
    // The old card's entry is removed from the store entirely, not just hidden.
    EXPECT_FALSE(states->has_state("a"));
    EXPECT_EQ(tile("c"), row);
    EXPECT_EQ(part("c", "card_inline_editor"), nullptr);
    EXPECT_NE(part("c", "note_line"), nullptr);
    // Displaying a card must not create state for it; an entry appears when there is something to
    // keep.
    EXPECT_FALSE(states->has_state("c"));

    // Back again, the card starts from nothing: no editor, no draft.
    window_->set_cards_row(0, card("a"));
    EXPECT_EQ(part("a", "card_inline_editor"), nullptr);
    // The store answers with an empty text for a card it does not know, and with false for a flag.
    EXPECT_EQ(states->text("a", "note_draft"), "");
    EXPECT_FALSE(states->flag("a", "rx_copied"));

    // A card that only moves keeps its editor, and saves under its new index.
    click(part("a", "note_touch_area"));
    click(part("a", "note_input"));
    QTest::keyClick(view_, Qt::Key_End);
    type("!");
    // The same two ids in the other order: card a moves from index 0 to 1 with its editor open.
    show_cards({card("b"), card("a")});
    ASSERT_NE(part("a", "card_inline_editor"), nullptr);
    EXPECT_EQ(part("b", "card_inline_editor"), nullptr);
    click(part("a", "save_touch_area"));
    // Index 1 is the new position. As the log was not cleared, this also proves that nothing else
    // was raised during the whole test.
    EXPECT_EQ(calls_, std::vector<std::string>{"save_card_note(1,Leave at the door!)"});
}

// Relies on the order within a save: the tile closes the editor first and raises the callback
// second. In the reverse order, the close would undo what the handler sets.
TEST_F(CardRowQmlTest, ASaveHandlerThatCannotSaveCanKeepTheEditorOpenWithTheDraft) {
    show_cards({card("f")});
    auto* states = window_->card_row_states();
    // As a failing save does: the draft stays and the editor opens again.
    window_->on_save_card_note([&](int card_index, const std::string& text) {
        EXPECT_EQ(card_index, 0);
        EXPECT_EQ(text, "Leave at the door, thanks");
        // The editor is already marked closed when the handler runs, so setting the flag again is
        // enough to reopen it.
        EXPECT_FALSE(states->flag("f", "note_editing"));
        states->set_flag("f", "note_editing", true);
    });
    click(part("f", "note_touch_area"));
    click(part("f", "note_input"));
    QTest::keyClick(view_, Qt::Key_End);
    type(", thanks");
    click(part("f", "save_touch_area"));
    ASSERT_NE(part("f", "card_inline_editor"), nullptr);
    // The reopened editor shows the unsaved draft, not the stored note, so the user's typing
    // survives a failed save.
    EXPECT_EQ(part("f", "note_input")->property("text").toString(), "Leave at the door, thanks");
    EXPECT_EQ(part("f", "note_text"), nullptr);
}

// ---- Accessibility and plain text --------------------------------------------

TEST_F(CardRowQmlTest, PartsAreAccessibleWithTheirRolesAndLabels) {
    // Fills in the optional fields, so that the conditional parts exist and can be queried.
    CardData row = card("acc");
    row.is_stale = true;
    row.stale_label = "STALE";
    row.retry_visible = true;
    row.badge = "Partial data";
    row.shipment_status_date = "2026-12-01";
    row.product_summary = "Alpha";
    row.product_badges = {product("Alpha", 0)};
    show_cards({row});
    // Switched on by the test itself instead of being left to a connected assistive tool.
    QAccessible::setActive(true);
    // Besides the texts of the record, symbols such as "x", "i" and "..." must be readable by
    // name, as these are what a tool announces for the buttons.
    const struct {
        const char* name;
        QAccessible::Role role;
        const char* label;
    } cases[] = {
        {"avatar_initial", QAccessible::StaticText, "A"},
        {"recipient_name_line", QAccessible::StaticText, "acc"},
        {"secondary_line_label", QAccessible::StaticText, "2026-12-01"},
        {"badge_line_label", QAccessible::StaticText, "Partial data"},
        {"stale_label_text", QAccessible::StaticText, "STALE"},
        {"retry_label_text", QAccessible::StaticText, "Retry"},
        {"status_text", QAccessible::StaticText, "In Transit"},
        {"summary_text", QAccessible::StaticText, "Alpha"},
        {"note_text", QAccessible::StaticText, "Leave at the door"},
        {"remove_label", QAccessible::StaticText, "x"},
        {"tag_chip_icon", QAccessible::StaticText, "A"},
        {"info_label", QAccessible::StaticText, "i"},
        {"more_label", QAccessible::StaticText, "..."},
        {"add_product_label", QAccessible::StaticText, "+"},
    };
    for (const auto& c : cases) {
        QQuickItem* item = part("acc", c.name);
        ASSERT_NE(item, nullptr) << c.name;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->role(), c.role) << c.name;
        // The name must equal the visible text. For the recipient line that is the card id, which
        // the base record uses as the name.
        EXPECT_EQ(node->text(QAccessible::Name).toStdString(), c.label) << c.name;
    }

    click(part("acc", "note_touch_area"));
    QAccessibleInterface* input = QAccessible::queryAccessibleInterface(part("acc", "note_input"));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->role(), QAccessible::EditableText);
    // A tool must be told that the field can be edited; one reported as read-only or disabled
    // would be passed over.
    EXPECT_FALSE(input->state().readOnly);
    EXPECT_FALSE(input->state().disabled);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(part("acc", "save_label"))->text(QAccessible::Name), "Save");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(part("acc", "cancel_label"))->text(QAccessible::Name), "Cancel");

    // The menu is opened last, as its entries do not exist before.
    open_menu("acc");
    QAccessibleInterface* archive = QAccessible::queryAccessibleInterface(find_named(menu(), "archive_label"));
    EXPECT_EQ(archive->role(), QAccessible::StaticText);
    EXPECT_EQ(archive->text(QAccessible::Name), "Archive");
    QAccessibleInterface* refresh =
        QAccessible::queryAccessibleInterface(find_named(find_named(menu(), "card_menu_retry_item"), "entry_label"));
    EXPECT_EQ(refresh->text(QAccessible::Name), "Refresh");
}

TEST_F(CardRowQmlTest, EveryTextInsideACardIsPlainText) {
    // Markup goes even into the id, which also serves as the recipient's name and as part of the
    // tile's object name. Texts interpreted as rich text would lose their tags and could carry
    // formatting from outside data.
    CardData row = card("<b>ada</b>");
    row.is_stale = true;
    row.stale_label = "<b>STALE</b>";
    row.retry_visible = true;
    row.retry_label = "<i>Retry</i>";
    row.badge = "<u>Missing note</u>";
    row.note = "<s>note</s>";
    row.purpose = "<b>Gift</b>";
    row.product_summary = "<b>Alpha</b>";
    row.product_badges = {product("<b>Alpha</b>", 0)};
    row.email = "<i>e</i>";
    row.menu_entry_visible = true;
    // A second card covers the customer line, which an assigned card does not have.
    CardData unassigned = card("unassigned:order:1");
    unassigned.is_unassigned = true;
    unassigned.unassigned_customer_name = "<b>Cleo</b>";
    show_cards({row, unassigned});
    hover(part("<b>ada</b>", "card_tag_chip_0"));
    ASSERT_TRUE(eventually([&] { return part("<b>ada</b>", "tag_chip_hover_caption") != nullptr; }));
    open_menu("<b>ada</b>");

    // Collects from three roots, the two tiles and the menu, since the menu is a separate popup
    // and not a part of the tile.
    std::vector<QQuickItem*> items;
    collect_all(tile("<b>ada</b>"), items);
    collect_all(tile("unassigned:order:1"), items);
    collect_all(menu(), items);
    int texts = 0;
    for (QQuickItem* candidate : items) {
        if (candidate->inherits("QQuickText")) {
            ++texts;
            // Format 0 is Qt::PlainText. The default of a QML Text is AutoText, which guesses from
            // the content, so each text must set the format itself.
            EXPECT_EQ(candidate->property("textFormat").toInt(), 0)
                << candidate->objectName().toStdString() << ": " << candidate->property("text").toString().toStdString();
        }
    }
    // Keeps the loop from passing on nothing: if the collection or the class name stopped
    // matching, there would be no text to check.
    EXPECT_GE(texts, 20);
}

}  // namespace
}  // namespace parvelo
