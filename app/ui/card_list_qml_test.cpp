// The card list's companions in the real window: the result count and the
// search hint, the status filter chips, the empty states and the archived
// results footer. Texts, colours and fixed geometry; nothing that depends on
// font metrics beyond "caption width + 20".
#include <QAccessible>
#include <QColor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/testing/qml_window_test.h"

namespace parvelo {
namespace {

using testing::cards;
using testing::eventually;
using testing::find_named;

// Reads the QML color property, which is the fill of a chip or button and the ink of a text.
QColor colour(QQuickItem* item) { return item->property("color").value<QColor>(); }

class CardListQmlTest : public testing::QmlWindowTest {
protected:
    // Gives the item's top left corner in scene coordinates, whatever its parents' offsets are.
    [[nodiscard]] QPointF scene_position(QQuickItem* found) const { return found->mapToScene(QPointF(0, 0)); }
};

// The count stands in the search box only while there is a search text, and takes the place of the
// hint.
TEST_F(CardListQmlTest, ResultCountSaysHowManyCardsTheSearchLeaves) {
    show_and_activate();  // the box's row is laid out at the next frame
    struct Case {
        int count;
        const char* text;
    };
    window_->set_search_text(" ");  // blanks are a search text
    // Only 1 takes the singular, 0 is plural, and 1000 is written without a separator. The last
    // case leaves 135 in place for the accessible name checked below.
    for (const auto& c : {Case{1, "1 result"}, Case{0, "0 results"}, Case{2, "2 results"}, Case{1000, "1000 results"},
                          Case{135, "135 results"}}) {
        window_->set_result_count(c.count);
        EXPECT_EQ(text_of("result_count_label"), c.text) << c.count;
    }
    QQuickItem* label = item("result_count_label");
    QQuickItem* box = item("search_box");
    // The width is waited for, because the row is laid out some time after the text changes.
    ASSERT_TRUE(eventually([&] { return label->width() == 80; }));
    EXPECT_EQ(label->height(), 32);
    // The last cell of the box's row: 12 px from its right end.
    ASSERT_TRUE(eventually([&] { return label->mapToItem(box, QPointF(0, 0)).x() == box->width() - 12 - 80; }));
    EXPECT_EQ(colour(label), QColor("#8a92a8"));
    EXPECT_EQ(label->property("horizontalAlignment").toInt(), Qt::AlignRight);
    EXPECT_FALSE(present("card_search_placeholder"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Name), "135 results");
    // The result count is still 135 here, so the empty search text alone removes the label.
    window_->set_search_text("");
    EXPECT_FALSE(present("result_count_label"));
}

TEST_F(CardListQmlTest, SearchHintCoversTheEmptyInputAndAClickFocusesIt) {
    show_and_activate();
    QQuickItem* hint = item("card_search_placeholder");
    ASSERT_NE(hint, nullptr);
    QQuickItem* box = item("search_box");
    EXPECT_EQ(hint->mapToItem(box, QPointF(0, 0)), QPointF(40, 0));
    // The 52 px are the 40 px left of the hint and 12 px at the right end of the box.
    EXPECT_EQ(hint->width(), box->width() - 52);
    EXPECT_EQ(hint->height(), 32);
    EXPECT_EQ(text_of("card_search_placeholder_hint"), "Search by name or item...");
    EXPECT_EQ(colour(item("card_search_placeholder_hint")), QColor("#8a92a8"));
    window_->set_pending_edit_count(2);
    // The box gives up room once edits are pending: the hint shrinks from 974 - 52 = 922 to 764,
    // that is by 158 px. The item is looked up again at each poll, so no pointer is kept across
    // the change.
    ASSERT_TRUE(eventually([&] { return item("card_search_placeholder")->width() == 764; }));
    window_->set_pending_edit_count(0);
    ASSERT_TRUE(eventually([&] { return item("card_search_placeholder")->width() == 974 - 52; }));

    // Near the right end of the strip, far from the letters.
    const QPointF right_end = item("card_search_placeholder")->mapToScene(QPointF(900, 16));
    // x 900 is still inside the 922 px strip, and y 16 is half of its 32 px height.
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, right_end.toPoint());
    EXPECT_TRUE(window_->get_search_has_focus());
    // Focus alone hides the hint, since the text is still empty; moving the focus to the key
    // handler brings it back.
    EXPECT_FALSE(present("card_search_placeholder"));
    EXPECT_EQ(window_->get_search_text(), "");
    window_->focus_key_handler();
    EXPECT_TRUE(eventually([&] { return present("card_search_placeholder"); }));
}

TEST_F(CardListQmlTest, StatusChipsArePaintedBySelectionAndSizedByTheirCaption) {
    // Each entry is caption, colour and selected flag. The four cover an unselected chip, a
    // selected one, an empty caption and a selected chip whose colour is fully transparent.
    window_->set_status_filters({{"In Transit", {0x4a, 0x7c, 0xff, 255}, false},
                                 {"Gift", {0xe0, 0x50, 0x50, 255}, true},
                                 {"", {0x10, 0x20, 0x30, 255}, false},
                                 {"Clear", {0, 0, 0, 0}, true}});
    struct Case {
        const char* name;
        QColor background;
        QColor caption;
    };
    // An unselected chip has the common grey fill whatever its own colour is. A selected one takes
    // its own colour, {0xe0, 0x50, 0x50} giving #e05050, and a white caption; the transparent
    // colour is used as given, with no fallback.
    const std::vector<Case> cases{{"status_filter_chip_0", QColor("#2d3348"), QColor("#8a92a8")},
                                  {"status_filter_chip_1", QColor("#e05050"), QColor("#ffffff")},
                                  {"status_filter_chip_2", QColor("#2d3348"), QColor("#8a92a8")},
                                  {"status_filter_chip_3", QColor(0, 0, 0, 0), QColor("#ffffff")}};
    for (const auto& c : cases) {
        QQuickItem* chip = item(c.name);
        ASSERT_NE(chip, nullptr) << c.name;
        EXPECT_EQ(colour(chip), c.background) << c.name;
        QQuickItem* caption = find_named(chip, QStringLiteral("status_filter_chip_caption"));
        EXPECT_EQ(colour(caption), c.caption) << c.name;
        // The caption's natural width may be fractional and is rounded up before the padding is
        // added: 51.3 would give 52 + 20 = 72.
        EXPECT_EQ(chip->width(), std::ceil(caption->implicitWidth()) + 20) << c.name;
        EXPECT_EQ(chip->height(), 26);
        EXPECT_EQ(chip->y(), 5);
        // 13 is half of the 26 px height, which makes the ends full half circles.
        EXPECT_EQ(chip->property("radius").toReal(), 13);
        EXPECT_EQ(chip->property("border").value<QObject*>()->property("width").toReal(), 0);
    }
    // An empty caption has no width, so only the 20 px of padding remain.
    EXPECT_EQ(item("status_filter_chip_2")->width(), 20);
    // Selecting a chip recolours it only; its width and every later chip stay put.
    const qreal width = item("status_filter_chip_0")->width();
    // Both values are taken before the filters are set again, as the reference for a chip that
    // changes nothing but its selected flag.
    const qreal next_x = item("status_filter_chip_1")->x();
    window_->set_status_filters({{"In Transit", {0x4a, 0x7c, 0xff, 255}, true},
                                 {"Gift", {0xe0, 0x50, 0x50, 255}, true},
                                 {"", {0x10, 0x20, 0x30, 255}, false},
                                 {"Clear", {0, 0, 0, 0}, true}});
    EXPECT_EQ(colour(item("status_filter_chip_0")), QColor("#4a7cff"));
    EXPECT_EQ(item("status_filter_chip_0")->width(), width);
    // The neighbour's place depends on the row's layout, so it is waited for, unlike the width.
    EXPECT_TRUE(eventually([&] { return item("status_filter_chip_1")->x() == next_x; }));
    window_->set_status_filters({});
    EXPECT_FALSE(present("status_filter_chip_0"));
}

TEST_F(CardListQmlTest, AClickOnAChipsMarginReportsItsIndex) {
    show_and_activate();
    std::vector<int> clicked;
    window_->on_status_chip_clicked([&](int index) { clicked.push_back(index); });
    window_->set_status_filters({{"Not Shipped", {}, false}, {"Delivered", {}, false}});
    QQuickItem* chip = item("status_filter_chip_1");
    // The first chip is wider than its 20 px of padding, so x above 20 shows that the row has been
    // laid out. Without the wait the click could land on the wrong chip.
    ASSERT_TRUE(eventually([&] { return chip->x() > 20; }));
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, chip->mapToScene(QPointF(3, 13)).toPoint());
    // This point lies outside the rounded corner: the arc's centre is 10 px left of it and 11 px
    // below, about 14.9 px away against a radius of 13. The whole rectangle of the chip takes
    // clicks, not just its painted shape.
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, chip->mapToScene(QPointF(chip->width() - 3, 2)).toPoint());
    EXPECT_EQ(clicked, (std::vector<int>{1, 1}));
    // The chip only reports the click; its look follows the selected flag given to
    // set_status_filters.
    EXPECT_EQ(colour(chip), QColor("#2d3348")) << "a click changed the chip's look by itself";
}

// Walks through the inputs that decide which of the two empty states is shown, if either, and with
// what text.
TEST_F(CardListQmlTest, EmptyStatesSayWhyTheListIsEmpty) {
    const QString connect = "Open Settings to connect your GitHub project";
    const QString no_orders = "No orders found. Check your Shopify connection in Settings.";
    const QString filtered = "No cards match the current filters";
    const QString no_match = "No recipients match your search";
    struct Case {
        int cards;
        const char* search;
        bool grid;
        int status;
        bool hidden_by_filters;
        QString orders_text;  // empty: NoOrdersState absent
        bool search_state;
    };
    // The rows fix an order of precedence. A card in the list or the grid view suppresses both
    // states. Next, a search text that is not empty, even a single blank, shows the search state,
    // also when filters hide cards. Then status 0 asks for a connection, before the filter message
    // is considered; the filter message comes next, and the plain "no orders" text is left for the
    // rest. So {0, "zzz", false, 2, true} ends at the search state, and {0, "", false, 0, true} at
    // the connect text.
    const std::vector<Case> cases{
        {0, "", false, 0, false, connect, false},
        {0, "", false, 1, false, no_orders, false},
        {0, "", false, 2, false, no_orders, false},
        {0, "", false, 4, false, no_orders, false},
        {0, "", false, 2, true, filtered, false},
        {0, "", false, 0, true, connect, false},
        {0, "zzz", false, 2, true, "", true},
        {0, " ", false, 2, false, "", true},
        {0, "", true, 2, false, "", false},
        {0, "zzz", true, 2, false, "", false},
        {1, "", false, 2, false, "", false},
        {1, "zzz", false, 0, false, "", false},
    };
    // One window serves all rows, so each row sets all five inputs; a skipped one would carry over
    // from the row before.
    for (const auto& c : cases) {
        window_->set_cards(cards(c.cards));
        window_->set_search_text(c.search);
        window_->set_grid_view(c.grid);
        window_->set_connection_status(c.status);
        window_->set_cards_hidden_by_filters(c.hidden_by_filters);
        // Names the row in a failure message, since the loop has no other trace of it.
        const std::string label = std::to_string(c.cards) + " '" + c.search + "' " + std::to_string(c.grid) + " " +
                                  std::to_string(c.status) + " " + std::to_string(c.hidden_by_filters);
        // Checked in both directions, so a state that stays up when it should be gone fails as
        // well.
        EXPECT_EQ(present("no_orders_state"), !c.orders_text.isEmpty()) << label;
        if (!c.orders_text.isEmpty()) {
            EXPECT_EQ(text_of("no_orders_message"), c.orders_text) << label;
        }
        EXPECT_EQ(present("no_search_results_state"), c.search_state) << label;
        if (c.search_state) {
            EXPECT_EQ(text_of("no_search_results_message"), no_match) << label;
        }
    }
}

TEST_F(CardListQmlTest, EmptyStatesTakeTheListWidthAndAreCentred) {
    window_->set_cards({});
    QQuickItem* state = item("no_orders_state");
    ASSERT_NE(state, nullptr);
    // At (60, 72) with this size the state reaches to x 1188 and y 700.
    EXPECT_EQ(state->width(), 1128);
    EXPECT_EQ(state->height(), 628);
    EXPECT_EQ(scene_position(state), QPointF(60, 72));
    EXPECT_EQ(colour(item("no_orders_message")), QColor("#6b7590"));
    // 1 is Text.WordWrap; the message needs it to stay within a narrowed list.
    EXPECT_EQ(item("no_orders_message")->property("wrapMode").toInt(), 1) << "the message does not wrap at words";
    window_->set_group_cards_view(true);
    // The grouped view takes 628 - 596 = 32 px of height, yet the state still starts at the top of
    // its parent.
    EXPECT_EQ(item("no_orders_state")->height(), 596);
    EXPECT_EQ(item("no_orders_state")->y(), 0);
    // Put back first, so the next change of size comes from the detail panel alone, which takes
    // 1128 - 798 = 330 px of width.
    window_->set_group_cards_view(false);
    window_->set_product_detail_open(true);
    EXPECT_EQ(item("no_orders_state")->width(), 798);
    EXPECT_EQ(item("no_orders_message")->width(), 798);

    // The cards are still empty, so the search text swaps one state for the other.
    window_->set_search_text("zzz");
    QQuickItem* search_state = item("no_search_results_state");
    ASSERT_NE(search_state, nullptr);
    EXPECT_EQ(search_state->width(), 798);
    EXPECT_EQ(search_state->height(), 60);
    // Unlike the other state, this one is a 60 px strip centred in the list: (628 - 60) / 2 = 284.
    EXPECT_EQ(search_state->y(), (628 - 60) / 2);
    QQuickItem* message = item("no_search_results_message");
    // The message's height depends on the font, so its place is computed from the measured height.
    EXPECT_EQ(message->y(), (60 - message->height()) / 2);
    EXPECT_EQ(colour(message), QColor("#6b7590"));
}

// The footer needs a hidden count above zero and archived cards not being shown; both conditions
// are tried one at a time at the end.
TEST_F(CardListQmlTest, ArchivedFooterCountsTheHiddenCardsAndShowRaisesItsCallback) {
    show_and_activate();
    int shown = 0;
    window_->on_show_archived_clicked([&] { ++shown; });
    EXPECT_FALSE(present("archived_results_footer"));
    window_->set_archived_hidden_count(1);
    ASSERT_TRUE(present("archived_results_footer"));
    // The noun stays plural at 1, unlike the "1 result" of the search count.
    EXPECT_EQ(text_of("archived_results_count"), "1 archived results hidden");
    window_->set_archived_hidden_count(25);
    EXPECT_EQ(text_of("archived_results_count"), "25 archived results hidden");

    QQuickItem* band = item("archived_results_footer");
    // With its height of 28 px the band ends at y 692.
    EXPECT_EQ(scene_position(band), QPointF(60, 664));
    EXPECT_EQ(band->width(), 1128);
    EXPECT_EQ(band->height(), 28);
    QQuickItem* count = item("archived_results_count");
    QQuickItem* button = item("archived_results_show_button");
    ASSERT_TRUE(eventually([&] { return button->width() == 44; }));
    EXPECT_EQ(button->height(), 20);
    // Button and text share a top edge at 6 and are not centred by height: the 20 px button ends
    // at 26, the 22 px text at 28, the bottom of the band.
    EXPECT_EQ(button->mapToItem(band, QPointF(0, 0)).y(), 6);
    EXPECT_EQ(count->mapToItem(band, QPointF(0, 0)).y(), 6);
    EXPECT_EQ(count->height(), 22);
    // The pair is centred in the band with 8 px between text and button.
    const qreal count_x = count->mapToItem(band, QPointF(0, 0)).x();
    const qreal button_x = button->mapToItem(band, QPointF(0, 0)).x();
    EXPECT_EQ(button_x, count_x + count->width() + 8);
    // The free space left of the text must equal that right of the button; the 1 px allows for
    // rounding, as the text's width depends on the font.
    EXPECT_NEAR(count_x, 1128 - (button_x + 44), 1.0);
    EXPECT_EQ(colour(count), QColor("#6b7590"));
    EXPECT_EQ(colour(button), QColor("#2d3348"));
    EXPECT_EQ(button->property("radius").toReal(), 10);

    // The middle of the 44 by 20 px button.
    const QPoint on_button = button->mapToScene(QPointF(22, 10)).toPoint();
    QTest::mouseMove(view_, on_button);
    EXPECT_TRUE(eventually([&] { return colour(button) == QColor("#3d5bcc"); }));
    // Moves off the button but stays within the band, so the highlight is shown to belong to the
    // button alone.
    QTest::mouseMove(view_, count->mapToScene(QPointF(2, 10)).toPoint());
    EXPECT_TRUE(eventually([&] { return colour(button) == QColor("#2d3348"); }));
    // Clicked before the button is, so a count of 0 proves that the text does not raise the
    // callback.
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, count->mapToScene(QPointF(2, 10)).toPoint());
    EXPECT_EQ(shown, 0) << "a click beside the button raised the callback";
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, on_button);
    EXPECT_EQ(shown, 1);

    // The hidden count is still 25 here, so showing the archived cards is what removes the footer.
    window_->set_show_archived(true);
    EXPECT_FALSE(present("archived_results_footer"));
    window_->set_show_archived(false);
    // show_archived is already false again, so the count of 0 alone keeps the footer away.
    window_->set_archived_hidden_count(0);
    EXPECT_FALSE(present("archived_results_footer"));
}

TEST_F(CardListQmlTest, TheCompanionsTextsReachAssistiveTechnology) {
    window_->set_cards({});
    window_->set_archived_hidden_count(4);
    window_->set_status_filters({{"Delivered", {}, true}});
    struct Case {
        QQuickItem* item;
        QString name;
    };
    QQuickItem* show_caption = nullptr;
    // The button's caption is found by its text among the direct children; the assertion below
    // stops the test if there is none.
    for (QQuickItem* child : item("archived_results_show_button")->childItems()) {
        if (child->property("text").toString() == "Show") show_caption = child;
    }
    ASSERT_NE(show_caption, nullptr);
    // The pointers are collected after the last setter, so no later change of the window can
    // replace an item in the list.
    const std::vector<Case> cases{
        {item("no_orders_message"), "Open Settings to connect your GitHub project"},
        {item("archived_results_count"), "4 archived results hidden"},
        {show_caption, "Show"},
        {find_named(item("status_filter_chip_0"), QStringLiteral("status_filter_chip_caption")), "Delivered"},
        {item("card_search_placeholder_hint"), "Search by name or item..."},
    };
    for (const auto& c : cases) {
        // Both pointers are asserted before use: a missing item or one without an accessible
        // interface then fails with its name instead of crashing the test.
        ASSERT_NE(c.item, nullptr) << c.name.toStdString();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.item);
        ASSERT_NE(accessible, nullptr) << c.name.toStdString();
        // Each text must be exposed as static text whose accessible name is exactly the string on
        // screen.
        EXPECT_EQ(accessible->role(), QAccessible::StaticText) << c.name.toStdString();
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
    }
}

TEST_F(CardListQmlTest, OutsideTextIsShownAsPlainText) {
    // Markup in a status name stands for any text that comes from outside the program.
    window_->set_status_filters({{"<b>Gift</b>", {0xe0, 0x50, 0x50, 255}, true}});
    QQuickItem* caption = find_named(item("status_filter_chip_0"), QStringLiteral("status_filter_chip_caption"));
    // 0 is Text.PlainText. QML's default format detects markup and would draw a bold "Gift"
    // without the tags.
    EXPECT_EQ(caption->property("textFormat").toInt(), 0) << "the chip caption is not plain text";
    // The text property returns the source string in either format, so this shows only that
    // nothing was stripped; the check of the format above is what rules out markup.
    EXPECT_EQ(caption->property("text").toString(), "<b>Gift</b>");
    window_->set_archived_hidden_count(3);
    for (const char* name : {"archived_results_count", "no_orders_message", "card_search_placeholder_hint"}) {
        // Asserted first, because the next line dereferences the item.
        ASSERT_TRUE(present(name)) << name;
        EXPECT_EQ(item(name)->property("textFormat").toInt(), 0) << name;
    }
}

}  // namespace
}  // namespace parvelo
