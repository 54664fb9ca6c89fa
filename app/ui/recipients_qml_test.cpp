// The recipient picker (list, rows, new-recipient form) and the recipient
// grid in the real QML window, offscreen: geometry and colours, what each
// state shows, the callbacks each action raises and in which order, and
// what assistive technology sees and can press.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QColor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/testing/qml_window_test.h"

namespace parvelo {
namespace {

using testing::eventually;
using testing::position_in;

// Fixture for the tests below. The callbacks the window raises are written as short strings to one
// log, so a single vector comparison checks which ones came, with what arguments and in what
// order.
class RecipientsQml : public testing::QmlWindowTest {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp only returns from that function. The macro makes
        // this one return too, before window_ is used.
        ASSERT_NO_FATAL_FAILURE(QmlWindowTest::SetUp());
        // The index comes first and the key after it: picking Bea for card 4 logs "assign 4 Bea".
        window_->on_assign_recipient([this](int index, std::string key) {
            calls_.push_back("assign " + std::to_string(index) + " " + key);
        });
        window_->on_create_and_assign_recipient([this](int index, std::string name) {
            calls_.push_back("create " + std::to_string(index) + " " + name);
        });
        window_->on_recipient_search_changed([this](std::string text) { calls_.push_back("search " + text); });
        window_->on_group_tile_clicked([this](std::string key) { calls_.push_back("tile " + key); });
        show_and_activate();
    }

    // False both for an item that does not exist and for one that is hidden. Where a test must
    // tell these apart, it compares item() with nullptr instead. Visibility here is the effective
    // one, so a hidden parent makes its children count as hidden.
    [[nodiscard]] bool shown(const char* name) const {
        const QQuickItem* found = item(name);
        return found != nullptr && found->isVisible();
    }
    [[nodiscard]] QPointF pos_in(QQuickItem* target, const char* in) const { return position_in(target, item(in)); }
    // Reads the property by name through the meta-object. A property the item lacks gives an
    // invalid QColor, which equals none of the expected colours, so a wrong name fails the
    // comparison.
    [[nodiscard]] static QColor colour(const QQuickItem* target, const char* property = "color") {
        return target->property(property).value<QColor>();
    }
    // Opens the picker for card index 4, the number that later shows up in the "assign 4" and
    // "create 4" calls. It returns void because ASSERT_TRUE needs that.
    void open_picker(std::vector<std::string> keys) {
        std::vector<RecipientPickerData> rows;
        // Each string serves as both label and key, so a row is found by the same text that its
        // callback reports.
        for (auto& key : keys) rows.push_back({key, key});
        window_->set_picker_card_index(4);
        window_->set_picker_card_name("Bea Cole");
        window_->set_picker_recipients(rows);
        // The flag goes last, so the index, the name and the rows are in place when the picker
        // opens.
        window_->set_recipient_picker_open(true);
        ASSERT_TRUE(eventually([&] { return shown("recipient_picker"); }));
    }
    // Below the header row (16 padding, the row, 12 spacing).
    [[nodiscard]] double body_top() const {
        // The header's own position and height are read from the running window, so the expected
        // positions follow the header if its height changes. Only the 12 px gap is fixed here.
        QQuickItem* header = item("recipient_picker_header");
        return pos_in(header, "recipient_picker_dialog").y() + header->height() + 12;
    }
    // Qt owns the returned interface, so it must not be deleted. It is null for an item with no
    // accessible interface, which is why the tests check it before use.
    static QAccessibleInterface* accessible(QQuickItem* target) { return QAccessible::queryAccessibleInterface(target); }

    // Grows in the order the callbacks arrive. Tests clear it between steps so that a comparison
    // covers the latest step only.
    std::vector<std::string> calls_;
};

TEST_F(RecipientsQml, PickerBodyGeometryAndColours) {
    open_picker({"Ann", "Bea", "Cleo"});
    QQuickItem* body = item("recipient_picker");
    EXPECT_EQ(pos_in(body, "recipient_picker_dialog"), QPointF(16, body_top()));
    EXPECT_EQ(body->width(), 368);
    QQuickItem* box = item("recipient_search_box");
    EXPECT_EQ(pos_in(box, "recipient_picker"), QPointF(0, 0));
    EXPECT_EQ(box->size(), QSizeF(368, 32));
    EXPECT_EQ(colour(box), QColor("#1a1e2a"));
    EXPECT_EQ(item("recipient_search_field")->position(), QPointF(8, 0));
    // The field is inset by 8 px on the left and right of its box: 368 - 2 * 8 = 352.
    EXPECT_EQ(item("recipient_search_field")->size(), QSizeF(352, 32));
    EXPECT_TRUE(shown("recipient_search_placeholder"));
    EXPECT_EQ(item("recipient_search_placeholder")->property("text").toString(), "Search recipients...");
    EXPECT_EQ(colour(item("recipient_search_placeholder")), QColor("#6b7590"));

    // Opening focuses the field, whose box then shows the accent border.
    ASSERT_TRUE(eventually([&] { return item("recipient_search_field")->hasActiveFocus(); }));
    // The border is a grouped property, an object of its own, so its colour takes two reads: first
    // the border object, then its color.
    EXPECT_EQ(box->property("border").value<QObject*>()->property("color").value<QColor>(), QColor("#4a7cff"));

    const auto rows = all("recipient_picker_row");
    ASSERT_EQ(rows.size(), 3U);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(pos_in(rows[i], "recipient_picker_list"), QPointF(0, 36.0 * static_cast<double>(i)));
        EXPECT_EQ(rows[i]->size(), QSizeF(368, 36));
        EXPECT_EQ(colour(rows[i]), QColor(Qt::transparent));
    }
    // Three rows of 36 px make 108, the figure used in the two positions below.
    EXPECT_EQ(item("recipient_picker_list")->height(), 3 * 36);
    // Search box 32, gap 8, list 108 and gap 8 put the separator at 156.
    EXPECT_EQ(pos_in(item("recipient_picker_separator"), "recipient_picker"), QPointF(0, 32 + 8 + 108 + 8));
    QQuickItem* create_row = item("recipient_picker_create_row");
    // The separator is 1 px high with 8 px below it, so the create row starts at 156 + 1 + 8 =
    // 165.
    EXPECT_EQ(pos_in(create_row, "recipient_picker"), QPointF(0, 32 + 8 + 108 + 8 + 1 + 8));
    EXPECT_EQ(create_row->size(), QSizeF(368, 36));
    EXPECT_EQ(colour(item("recipient_picker_create_label")), QColor("#4a7cff"));
    EXPECT_FALSE(shown("picker_no_match_state"));
    EXPECT_FALSE(shown("picker_no_unlinked_state"));

    // Hover lights a row.
    const QPointF over = rows[1]->mapToScene(QPointF(100, 18));
    QTest::mouseMove(view_, over.toPoint());
    // The hover colour is waited for, since it need not be there at once after the move.
    EXPECT_TRUE(eventually([&] { return colour(rows[1]) == QColor("#2d3348"); }));

    // A label wider than the list widens every row instead of being cut short.
    window_->set_picker_recipients({{std::string(80, 'W'), "wide"}, {"Ann", "Ann"}});
    ASSERT_TRUE(eventually([&] { return all("recipient_picker_row").size() == 2; }));
    // The items are fetched again because the rows held from before may have been replaced along
    // with the data.
    const auto wide = all("recipient_picker_row");
    EXPECT_GT(wide[0]->width(), 368);
    // The short "Ann" row takes the width of the widest one, so the rows stay equally wide.
    EXPECT_EQ(wide[1]->width(), wide[0]->width());
    EXPECT_EQ(wide[0]->width(), wide[0]->implicitWidth());
    // The list itself keeps its 368 px; only the rows inside it grow past that.
    EXPECT_EQ(item("recipient_picker_list")->width(), 368);

    // When the wide label goes, the rows narrow again.
    window_->set_picker_recipients({{"Ann", "Ann"}, {"Bea", "Bea"}});
    ASSERT_TRUE(eventually([&] { return all("recipient_picker_row").size() == 2; }));
    EXPECT_EQ(all("recipient_picker_row")[0]->width(), 368);
}

TEST_F(RecipientsQml, EmptyStatesFollowTheTextAndTheRowCount) {
    open_picker({});
    EXPECT_TRUE(shown("picker_no_unlinked_state"));
    EXPECT_FALSE(shown("picker_no_match_state"));
    EXPECT_EQ(item("picker_no_unlinked_state")->property("text").toString(), "No unlinked recipients found.");
    EXPECT_EQ(colour(item("picker_no_unlinked_state")), QColor("#8a92a8"));
    // With no rows the list still takes the height of one, 36 px, instead of collapsing to 0.
    EXPECT_EQ(item("recipient_picker_list")->height(), 36);

    // The rows stay empty and only the text changes, so the text alone decides which of the two
    // messages shows.
    window_->set_picker_search_text("zz");
    EXPECT_TRUE(shown("picker_no_match_state"));
    EXPECT_FALSE(shown("picker_no_unlinked_state"));
    EXPECT_EQ(item("picker_no_match_state")->property("text").toString(), "No recipients match your search");
    EXPECT_EQ(colour(item("picker_no_match_state")), QColor("#6b7590"));
    EXPECT_EQ(item("picker_no_match_state")->size(), QSizeF(368, 40));
    EXPECT_FALSE(shown("recipient_search_placeholder"));
    EXPECT_EQ(item("recipient_search_field")->property("text").toString(), "zz");
}

TEST_F(RecipientsQml, TypingSearchesPerKeystrokeAndARowAssignsAndCloses) {
    open_picker({"Ann", "Bea"});
    ASSERT_TRUE(eventually([&] { return item("recipient_search_field")->hasActiveFocus(); }));
    QTest::keyClick(view_, 'b');
    QTest::keyClick(view_, 'e');
    QTest::keyClick(view_, Qt::Key_Backspace);
    QTest::keyClick(view_, Qt::Key_Return);
    // Backspace counts as a change and reports the shortened text. Return changes nothing and adds
    // no fourth call.
    EXPECT_EQ(calls_, (std::vector<std::string>{"search b", "search be", "search b"}));
    EXPECT_EQ(window_->get_picker_search_text(), "b");

    calls_.clear();
    click(all("recipient_picker_row")[1]);
    // The 4 is the card's index from open_picker, not the row's, which is 1.
    EXPECT_EQ(calls_, (std::vector<std::string>{"assign 4 Bea"}));
    EXPECT_FALSE(window_->get_recipient_picker_open());
    EXPECT_EQ(window_->get_picker_search_text(), "");
}

TEST_F(RecipientsQml, CreateFormOpensWithTheCardsNameAndSubmitsOnlyAUsableName) {
    open_picker({"Ann"});
    window_->set_picker_search_text("an");
    click(item("recipient_picker_create_row"));
    // The form is laid out at the frame after it is made.
    ASSERT_TRUE(eventually([&] { return shown("new_recipient_form") && item("new_recipient_form")->height() > 0; }));
    // The form takes the list's place: the list is gone, not merely hidden, so pointers to its
    // items must not be kept across the switch.
    EXPECT_EQ(item("recipient_picker"), nullptr);
    EXPECT_EQ(item("new_recipient_name_field")->property("text").toString(), "Bea Cole");
    EXPECT_EQ(pos_in(item("new_recipient_form"), "recipient_picker_dialog"), QPointF(16, body_top()));
    // The form runs from below the header to 16 px above the 480 px mark.
    EXPECT_EQ(item("new_recipient_form")->height(), 480 - body_top() - 16);
    EXPECT_EQ(item("new_recipient_name_box")->size(), QSizeF(368, 32));
    EXPECT_EQ(item("new_recipient_url_hint")->property("text").toString(), "Auto-filled from order");
    QQuickItem* back = item("new_recipient_back_button");
    QQuickItem* create = item("new_recipient_create_button");
    EXPECT_EQ(back->height(), 32);
    // The 32 px high buttons sit flush with the bottom edge of the form.
    EXPECT_EQ(pos_in(back, "new_recipient_form").y() + 32, item("new_recipient_form")->height());
    EXPECT_EQ(back->width() + 8 + create->width(), 368);
    QTest::mouseMove(view_, QPoint(5, 5));  // off both buttons
    // The click on the create row left the pointer inside the dialog, and the normal colour may
    // take a moment to return after it moves away.
    EXPECT_TRUE(eventually([&] { return colour(create) == QColor("#4a7cff"); }));
    EXPECT_EQ(colour(back), QColor("#2d3348"));

    // Back keeps the search; the form again shows the card's name.
    click(back);
    ASSERT_TRUE(eventually([&] { return shown("recipient_picker"); }));
    EXPECT_EQ(window_->get_picker_search_text(), "an");
    click(item("recipient_picker_create_row"));
    ASSERT_TRUE(eventually([&] { return shown("new_recipient_form"); }));

    // A blank name leaves the button disabled; a click does nothing.
    window_->set_picker_create_name("   ");
    // Fetched again, because the earlier pointer belongs to the form that Back left.
    create = item("new_recipient_create_button");
    // Three spaces are not empty text, so this checks that whitespace alone does not count as a
    // name.
    EXPECT_FALSE(create->isEnabled());
    EXPECT_EQ(colour(create), QColor("#3a5299"));
    click(create);
    // The log has not been cleared since the test began, so this also shows that setting the
    // search text from code, opening the form and going back raise none of the logged callbacks.
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(window_->get_recipient_picker_open());

    window_->set_picker_create_name("Bea C");
    EXPECT_TRUE(create->isEnabled());
    click(create);
    EXPECT_EQ(calls_, (std::vector<std::string>{"create 4 Bea C"}));
    // A successful submit closes the picker and the form and clears both texts, so nothing carries
    // over to the next card.
    EXPECT_FALSE(window_->get_recipient_picker_open());
    EXPECT_FALSE(window_->get_picker_create_open());
    EXPECT_EQ(window_->get_picker_create_name(), "");
    EXPECT_EQ(window_->get_picker_search_text(), "");
}

TEST_F(RecipientsQml, EscapeClosesAndTheNextOpeningShowsAnEmptyList) {
    open_picker({"Ann"});
    click(item("recipient_picker_create_row"));
    ASSERT_TRUE(eventually([&] { return shown("new_recipient_form"); }));
    // The window's own Escape handling closes by the flag alone.
    window_->set_recipient_picker_open(false);
    open_picker({"Ann"});
    EXPECT_TRUE(shown("recipient_picker"));
    EXPECT_EQ(item("new_recipient_form"), nullptr);
    // The form had been open before the close, so an empty name here shows that closing by the
    // flag also resets the form's state.
    EXPECT_EQ(window_->get_picker_create_name(), "");
}

TEST_F(RecipientsQml, AssistiveTechnologySeesAndPressesRowsAndTiles) {
    open_picker({"Ann", "Bea"});
    QAccessibleInterface* row = accessible(all("recipient_picker_row")[1]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::Button);
    EXPECT_EQ(row->text(QAccessible::Name), "Bea");
    ASSERT_NE(row->actionInterface(), nullptr);
    // Presses through the accessibility interface with no mouse event. It must lead to the same
    // callback as a click.
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(calls_, (std::vector<std::string>{"assign 4 Bea"}));
    QAccessibleInterface* label = accessible(all("recipient_picker_row_label")[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->role(), QAccessible::StaticText);
    EXPECT_EQ(label->text(QAccessible::Name), "Ann");

    calls_.clear();
    window_->set_recipient_tiles({{"ann@x", "A", "Ann", "A", 0, 1, false}});
    // This counts grid rows, not tiles: row 0 leaves room for the group heading and row 1 holds
    // the one tile.
    window_->set_recipient_tile_count(2);
    window_->set_grid_view(true);
    window_->set_recipient_grid_view(true);
    ASSERT_TRUE(eventually([&] { return item("recipient_tile_touch") != nullptr; }));
    QAccessibleInterface* tile = accessible(item("recipient_tile_touch"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->role(), QAccessible::Button);
    EXPECT_EQ(tile->text(QAccessible::Name), "Ann");
    EXPECT_EQ(tile->text(QAccessible::Description), "ann@x");
    tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The callback gets the tile's name, not the address shown as its subtitle.
    EXPECT_EQ(calls_, (std::vector<std::string>{"tile Ann"}));
    for (const char* name : {"recipient_tile_title", "recipient_tile_initial", "recipient_tile_group_heading",
                             "recipient_tile_subtitle"}) {
        QAccessibleInterface* text = accessible(item(name));
        ASSERT_NE(text, nullptr) << name;
        EXPECT_EQ(text->role(), QAccessible::StaticText) << name;
    }
    EXPECT_EQ(accessible(item("recipient_tile_group_heading"))->text(QAccessible::Name), "A");
}

// A tab over thousands of recipients makes the tiles of the rows near the
// view only, and those of the rows it scrolls to.
TEST_F(RecipientsQml, TheGridMakesTheTilesNearItsViewOnly) {
    std::vector<RecipientTileData> rows;
    for (int i = 0; i < 5000; ++i) {
        // Five tiles to a row, starting at row 1 below the heading: r64 lands in column 4, row 1 +
        // 64 / 5 = 13. Only r0 starts a group and has a heading.
        rows.push_back({"", "A", "r" + std::to_string(i), i == 0 ? "A" : "", i % 5, 1 + i / 5, false});
    }
    window_->set_recipient_tiles(rows);
    // One heading row plus 5000 / 5 rows of tiles.
    window_->set_recipient_tile_count(1001);
    window_->set_grid_view(true);
    window_->set_recipient_grid_view(true);
    // Reads the titles anew on each call, since scrolling changes which tiles exist.
    const auto titles = [this] {
        std::set<std::string> shown;
        for (QQuickItem* title : all("recipient_tile_title")) shown.insert(title->property("text").toString().toStdString());
        return shown;
    };
    // The view holds 13 rows of 48 px: every tile of them is made, and
    // those of a few rows either side at most.
    ASSERT_TRUE(eventually([&] { return titles().contains("r64"); }));
    EXPECT_TRUE(titles().contains("r0"));
    // At most 20 rows of 5 tiles, far below the 5000 that the data holds.
    EXPECT_LE(all("recipient_tile").size(), 20U * 5);

    QQuickItem* scroll = item("recipient_grid_scroll");
    // Scrolls to 28800 px. r2995 is in row 600 and so starts at 12 + 600 * 48 = 28812, just below
    // the top edge.
    scroll->setProperty("contentY", 600 * 48.0);
    ASSERT_TRUE(eventually([&] { return titles().contains("r2995") && titles().contains("r3060"); }));
    EXPECT_FALSE(titles().contains("r0"));
    EXPECT_LE(all("recipient_tile").size(), 20U * 5);
    for (QQuickItem* tile : all("recipient_tile")) {
        const QString title = testing::find_named(tile, QStringLiteral("recipient_tile_title"))->property("text").toString();
        const int i = title.mid(1).toInt();
        // Each tile that exists must stand where its own number puts it: r2995 at x 12, y 28812.
        // QPointF compares with a small tolerance, so the fractional column width does no harm.
        EXPECT_EQ(tile->position(), QPointF(12 + (i % 5) * (211.2 + 12), 12 + (1 + i / 5) * 48)) << i;
    }
    // The furthest scroll position: the content height, 1001 * 48 + 24 = 48072, less the height of
    // the view.
    scroll->setProperty("contentY", 1001 * 48.0 + 24 - scroll->height());
    ASSERT_TRUE(eventually([&] { return titles().contains("r4999"); }));
}

TEST_F(RecipientsQml, GridPlacesTilesFromTheirRowAndColumn) {
    // Row 2 is left free for the heading of group B. Bob shares row 3 with Bea and has no heading
    // of his own, and Bea is the archived one.
    window_->set_recipient_tiles({
        {"", "A", "amy", "A", 0, 1, false},
        {"bea@x", "B", "Bea", "B", 0, 3, true},
        {"", "B", "bob", "", 4, 3, false},
    });
    window_->set_recipient_tile_count(13);
    window_->set_grid_view(true);
    window_->set_recipient_grid_view(true);
    ASSERT_TRUE(eventually([&] { return all("recipient_tile").size() == 3; }));
    QQuickItem* grid = item("recipient_grid");
    EXPECT_EQ(grid->size(), QSizeF(1128, 628));
    // 13 rows of 48 px plus 12 px above and below: 648.
    EXPECT_EQ(item("recipient_grid_scroll")->property("contentHeight").toDouble(), 13 * 48 + 24);
    EXPECT_FALSE(shown("recipient_grid_no_match"));

    const auto tiles = all("recipient_tile");
    EXPECT_EQ(tiles[0]->position(), QPointF(12, 12 + 48));
    // Five columns share 1128 px less two 12 px margins and four 12 px gaps: 1056 / 5 = 211.2.
    EXPECT_DOUBLE_EQ(tiles[0]->width(), 211.2);
    EXPECT_EQ(tiles[0]->height(), 36);
    // Column 4 starts at 12 + 4 * (211.2 + 12) = 904.8, and its right edge at 1116 leaves the 12
    // px margin.
    EXPECT_DOUBLE_EQ(tiles[2]->x(), 904.8);
    EXPECT_DOUBLE_EQ(tiles[2]->x() + tiles[2]->width(), 1116);
    EXPECT_EQ(tiles[2]->y(), 12 + 3 * 48);
    // An archived tile is drawn at half opacity.
    EXPECT_DOUBLE_EQ(tiles[1]->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(tiles[0]->opacity(), 1.0);

    // Headings on group starts only, 30 px above the tile; subtitles only where given.
    EXPECT_EQ(all("recipient_tile_group_heading").size(), 2U);
    QQuickItem* heading = all("recipient_tile_group_heading")[0];
    EXPECT_EQ(heading->mapToItem(tiles[0], QPointF(0, 0)), QPointF(4, -30));
    EXPECT_EQ(colour(heading), QColor("#8a92a8"));
    EXPECT_EQ(all("recipient_tile_subtitle").size(), 1U);
    EXPECT_EQ(all("recipient_tile_subtitle")[0]->mapToItem(tiles[1], QPointF(0, 0)), QPointF(36, 20));
    QQuickItem* card = all("recipient_tile_card")[0];
    EXPECT_EQ(colour(card), QColor("#242838"));
    EXPECT_EQ(colour(all("recipient_tile_badge")[0]), QColor("#2a3560"));
    EXPECT_EQ(colour(all("recipient_tile_initial")[0]), QColor("#7ea8ff"));
    EXPECT_EQ(all("recipient_tile_title")[0]->position(), QPointF(36, 4));
    // The title starts at 36 and ends 6 px before the tile's right edge, hence 42 less than the
    // tile's width.
    EXPECT_DOUBLE_EQ(all("recipient_tile_title")[0]->width(), 211.2 - 42);

    click(tiles[2]);
    EXPECT_EQ(calls_, (std::vector<std::string>{"tile bob"}));

    window_->set_group_cards_view(true);
    // The group cards view takes 32 px from the grid's height: 628 - 32 = 596.
    EXPECT_EQ(grid->height(), 596);

    window_->set_recipient_tiles({});
    window_->set_recipient_tile_count(0);
    ASSERT_TRUE(eventually([&] { return shown("recipient_grid_no_match"); }));
    EXPECT_EQ(item("recipient_grid_no_match")->position(), QPointF(0, -18));
    EXPECT_EQ(item("recipient_grid_no_match")->property("text").toString(), "No recipients match");
}

}  // namespace
}  // namespace parvelo
