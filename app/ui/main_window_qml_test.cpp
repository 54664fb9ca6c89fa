// Loads the real QML window and checks what does not depend on font metrics:
// texts and colours, fixed geometry, which elements are present for which
// properties, key routing and that card rows survive a rebuild.
#include <QAccessible>
#include <QColor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/testing/qml_window_test.h"
#include "app/ui/testing/window_rule_cases.h"
#include "app/ui/window_geometry.h"

namespace parvelo {
namespace {

using testing::card;
using testing::cards;
using testing::collect_all;
using testing::eventually;

// Adds helpers for the card grid to the shared fixture. Tests write through the facade `window_`
// and look at the result in `view_` and its items, found by object name. The window starts hidden,
// so tests that send keys or clicks, or wait for frames, call `show_and_activate` first, while
// others force a layout with `lay_out_grid`.
class MainWindowQmlTest : public testing::QmlWindowTest {
protected:
    // Where a tile sits in the card grid's content (the grid places each tile
    // inside its cell).
    [[nodiscard]] QPointF grid_position(QQuickItem* tile) const {
        // Measured against the content item, which moves as the grid scrolls, so a tile's position
        // here does not depend on how far the grid is scrolled.
        auto* content = item("card_grid_flickable")->property("contentItem").value<QQuickItem*>();
        return tile->mapToItem(content, QPointF(0, 0));
    }

    // Lays the card grid out now, as its next frame would: the grid makes,
    // moves and drops tiles once per frame, and these windows are not shown.
    void lay_out_grid() const {
        // A failed ASSERT returns from this helper alone, not from the test that called it. It
        // also needs a void function, which is why the helper returns nothing.
        ASSERT_TRUE(QMetaObject::invokeMethod(item("card_grid_flickable"), "forceLayout"));
    }

    // Finds tiles by object name and does not look at visibility, so a test that cares about what
    // is really shown has to filter the result itself.
    [[nodiscard]] std::vector<QQuickItem*> tiles() const {
        std::vector<QQuickItem*> everything;
        collect_all(view_->contentItem(), everything);
        std::vector<QQuickItem*> found;
        for (QQuickItem* candidate : everything) {
            if (candidate->objectName().startsWith(QLatin1String("card_row_"))) {
                found.push_back(candidate);
            }
        }
        return found;
    }
};

TEST_F(MainWindowQmlTest, OpensAsAFixedParveloWindow) {
    EXPECT_EQ(view_->title(), "Parvelo");
    EXPECT_EQ(view_->width(), 1200);
    EXPECT_EQ(view_->height(), 760);
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    EXPECT_EQ(view_->minimumSize(), QSize(1200, 760));
    EXPECT_EQ(view_->maximumSize(), QSize(1200, 760));
    EXPECT_FALSE(view_->isVisible());
    ASSERT_TRUE(present("key_handler"));
    // Asks for `hasFocus`, not active focus: a window that is not shown cannot be active, but the
    // item already holds the focus that will count once it is.
    EXPECT_TRUE(item("key_handler")->hasFocus());
    EXPECT_TRUE(present("settings_button"));
    EXPECT_TRUE(present("settings_dialog"));
    EXPECT_TRUE(present("product_lookup_overlay"));
    // Two kinds of absence are checked here. The lookup and the picker exist from the start and
    // are only hidden, while the toast, the breadcrumb bar and the badge are not made until their
    // property asks for them.
    EXPECT_FALSE(item("product_lookup_wrapper")->isVisible());
    EXPECT_FALSE(item("recipient_picker_overlay")->isVisible());
    EXPECT_FALSE(present("status_toast"));
    EXPECT_FALSE(present("breadcrumb_bar"));
    EXPECT_FALSE(present("pending_edits_badge"));
}

TEST_F(MainWindowQmlTest, ConnectionStatusTextAndDotColour) {
    for (const auto& c : testing::connection_status_cases) {
        // Bindings without an animation follow the setter before it returns, so the items can be
        // read straight away without waiting.
        window_->set_connection_status(c.status);
        EXPECT_EQ(item("connection_text")->property("text").toString(), c.text) << c.status;
        EXPECT_EQ(item("connection_dot")->property("color").value<QColor>(), QColor(c.color)) << c.status;
    }
    EXPECT_EQ(item("connection_dot")->width(), 8);
    EXPECT_EQ(item("connection_dot")->y(), 5);
}

TEST_F(MainWindowQmlTest, ToastWidthXAndStyleFollowTheFlags) {
    for (const auto& c : testing::toast_geometry_cases) {
        // Hidden between cases, so each case builds its toast from the flags set while it was
        // down, as the program's own toasts do.
        window_->set_toast_visible(false);
        window_->set_toast_text("Archived <i>ada</i>. Undo?");
        window_->set_toast_has_undo(c.undo);
        window_->set_toast_is_error(c.error);
        window_->set_toast_visible(true);
        // Looked up again in each pass, because hiding the toast removes the item and an older
        // pointer would dangle.
        QQuickItem* toast = item("status_toast");
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->x(), c.x) << c.undo << c.error;
        // Height 32 from y 668 puts the lower edge at 700, the line where the view area ends.
        EXPECT_EQ(toast->y(), 668);
        EXPECT_EQ(toast->width(), c.width) << c.undo << c.error;
        EXPECT_EQ(toast->height(), 32);
        EXPECT_EQ(item("status_toast_pill")->property("color").value<QColor>(), QColor(c.background))
            << c.undo << c.error;
        // The two layouts exclude each other: a toast with Undo has the button and its own text
        // item, a plain one has `status_toast_text`.
        EXPECT_EQ(present("undo_button"), c.undo);
        EXPECT_EQ(present("status_toast_text"), !c.undo);
    }
    window_->set_toast_visible(false);
    EXPECT_FALSE(present("status_toast"));
}

TEST_F(MainWindowQmlTest, ALongToastStaysInsideItsPillElidedAndWholeForAccessibility) {
    show_and_activate();
    // The opening words are 36 characters and each added piece 43, so the loop stops after 14
    // pieces at 638 characters, far more than a pill can show.
    std::string long_text = "Could not save the Discord username:";
    while (long_text.size() < 600) long_text += " the whole of this text never fits one pill";
    const QString whole = QString::fromStdString(long_text);
    for (const auto& c : testing::toast_geometry_cases) {
        window_->set_toast_visible(false);
        window_->set_toast_text(long_text);
        window_->set_toast_has_undo(c.undo);
        window_->set_toast_is_error(c.error);
        window_->set_toast_visible(true);
        QQuickItem* pill = item("status_toast_pill");
        // Which text item exists depends on the Undo flag, so the name is chosen per case.
        QQuickItem* text = item(c.undo ? "undo_row_text" : "status_toast_text");
        ASSERT_NE(pill, nullptr);
        ASSERT_NE(text, nullptr);
        // The elision is decided when the text is laid out, which needs a width from its parent.
        // The checks below would mean nothing before that, so the test waits for `truncated`.
        ASSERT_TRUE(eventually([&] { return text->width() > 0 && text->property("truncated").toBool(); }))
            << c.undo << c.error;
        // What is drawn: the laid-out text, placed by its alignment inside the item.
        const QRectF drawn = text->mapRectToItem(pill, text->boundingRect());
        const qreal drawn_left = text->mapToItem(pill, QPointF(0, 0)).x();
        // The item's own width could fit while its text spills over, so the laid-out content width
        // is compared with it as well.
        const qreal content_width = text->property("contentWidth").toReal();
        EXPECT_GE(drawn.left(), 0) << c.undo << c.error;
        EXPECT_LE(drawn.right(), pill->width()) << c.undo << c.error;
        EXPECT_LE(content_width, drawn.width()) << c.undo << c.error;
        EXPECT_GE(drawn_left, 0);
        // With Undo the text has a second limit: it must end before the button starts, and the
        // button itself must stay inside the pill.
        if (c.undo) {
            const QRectF button = item("undo_button")->mapRectToItem(pill, item("undo_button")->boundingRect());
            EXPECT_LE(drawn.right(), button.left()) << c.error;
            EXPECT_LE(button.right(), pill->width()) << c.error;
        }
        // PARVELO_TOAST_PNG=file saves the window with the long error toast, for a look.
        if (const QByteArray out = qgetenv("PARVELO_TOAST_PNG"); !out.isEmpty() && c.error && !c.undo) {
            view_->grabWindow().save(QString::fromLocal8Bit(out));
        }
        // Eliding is for the eye only. Assistive tools must still get the complete message, both
        // as name and as description.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(text);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::StaticText);
        EXPECT_EQ(accessible->text(QAccessible::Name), whole);
        EXPECT_EQ(accessible->text(QAccessible::Description), whole);
    }
    // A short message is shown whole, centred as before.
    window_->set_toast_visible(false);
    window_->set_toast_has_undo(false);
    window_->set_toast_text("Copied to clipboard");
    window_->set_toast_visible(true);
    ASSERT_TRUE(eventually([&] { return item("status_toast_text")->property("contentWidth").toReal() > 0; }));
    // The counterpart to the long text: a short message must not be elided, or the checks above
    // could pass with a pill that cuts everything.
    EXPECT_FALSE(item("status_toast_text")->property("truncated").toBool());
}

TEST_F(MainWindowQmlTest, UndoButtonRaisesUndoClicked) {
    show_and_activate();
    int undo = 0;
    window_->on_undo_clicked([&] { ++undo; });
    window_->set_toast_has_undo(true);
    window_->set_toast_visible(true);
    QQuickItem* button = item("undo_button");
    ASSERT_NE(button, nullptr);
    // A button that has not been laid out yet has no area to hit, so the click waits for its
    // width.
    ASSERT_TRUE(eventually([&] { return button->width() > 0; }));
    click(button);
    EXPECT_EQ(undo, 1);
    // The click only raises the callback. Hiding the toast is left to the program's handler, and
    // the one here just counts.
    EXPECT_TRUE(window_->get_toast_visible());
}

TEST_F(MainWindowQmlTest, UndoRowIsTheMessageAtItsNaturalWidthAndTheButtonCentredAsOnePair) {
    show_and_activate();
    window_->set_toast_text("Archived ada. Undo?");
    window_->set_toast_has_undo(true);
    window_->set_toast_visible(true);
    QQuickItem* pill = item("status_toast_pill");
    QQuickItem* message = item("undo_row_text");
    QQuickItem* button = item("undo_button");
    ASSERT_NE(message, nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(eventually([&] { return button->width() > 0 && message->width() > 0; }));
    // Both positions are taken relative to the pill, so the comparisons below do not depend on
    // where the toast sits in the window.
    const QPointF message_at = message->mapToItem(pill, QPointF(0, 0));
    const QPointF button_at = button->mapToItem(pill, QPointF(0, 0));
    EXPECT_NEAR(message->width(), message->implicitWidth(), 1.0);  // the layout rounds to whole pixels
    EXPECT_EQ(message->height(), 24);
    EXPECT_EQ(button->size(), QSizeF(46, 22));
    // The gap is 8 pixels. For a message 200 wide the pair takes 200 + 8 + 46 = 254 of the 360
    // pixels, which leaves 53 on either side: message at 53, button at 261.
    EXPECT_DOUBLE_EQ(button_at.x(), message_at.x() + message->width() + 8);
    // The pair is centred in the 360-wide pill: the same gap on either side.
    EXPECT_NEAR(message_at.x(), 360 - (button_at.x() + 46), 1.0);
    EXPECT_GT(message_at.x(), 12);
    // Message 24 high at y 4 and button 22 high at y 5 share the centre line y 16, the middle of
    // the 32-pixel toast.
    EXPECT_EQ(message_at.y(), 4);
    EXPECT_EQ(button_at.y(), 5);
}

TEST_F(MainWindowQmlTest, TabsStackOnA44PixelPitchWithOneMarker) {
    QQuickItem* bar = item("view_tab_bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->position(), QPointF(0, 72));
    // Starting at 72 with a height of 688, the bar reaches 760, the bottom of the window.
    EXPECT_EQ(bar->size(), QSizeF(48, 688));
    for (int tab = 0; tab < 4; ++tab) {
        QQuickItem* button = item(QStringLiteral("view_tab_%1").arg(tab));
        ASSERT_NE(button, nullptr) << tab;
        // Tops at 4, 48, 92 and 136; with a height of 40 that leaves 4 pixels between neighbours.
        EXPECT_EQ(button->position(), QPointF(0, 4 + 44 * tab)) << tab;
        EXPECT_EQ(button->size(), QSizeF(48, 40)) << tab;
    }
    struct Case {
        int current;
        int marked;  // -1: none
    };
    // An index outside the four tabs, above or below, marks none: no marker is made and the four
    // glyphs keep the inactive colour.
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{7, -1}, Case{-1, -1}}) {
        window_->set_current_tab(c.current);
        const std::vector<QQuickItem*> markers = all(QStringLiteral("tab_active_marker"));
        ASSERT_EQ(markers.size(), c.marked < 0 ? 0U : 1U) << c.current;
        for (int tab = 0; tab < 4; ++tab) {
            const QColor glyph = item(QStringLiteral("view_tab_glyph_%1").arg(tab))->property("color").value<QColor>();
            EXPECT_EQ(glyph, tab == c.marked ? QColor("#ffffff") : QColor("#8a92a8")) << c.current << "/" << tab;
        }
        if (c.marked >= 0) {
            // The marker sits two levels below its tab, hence the two steps up to find which tab
            // it belongs to.
            EXPECT_EQ(markers[0]->parentItem()->parentItem(), item(QStringLiteral("view_tab_%1").arg(c.marked)));
            EXPECT_EQ(markers[0]->size(), QSizeF(3, 40));
        }
    }
}

TEST_F(MainWindowQmlTest, TabClickRaisesTabClickedWithItsIndex) {
    show_and_activate();
    std::vector<int> clicked;
    window_->on_tab_clicked([&](int index) { clicked.push_back(index); });
    for (int tab : {2, 0, 0, 3}) {
        // The centre of the tab in window coordinates: bar top 72, first tab 4 below it, 44 per
        // tab, half a tab's height 20. Tab 2 is clicked at y 184. The doubled 0 in the list shows
        // that clicking the same tab again still raises the callback.
        QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(24, 72 + 4 + 44 * tab + 20));
    }
    EXPECT_EQ(clicked, (std::vector<int>{2, 0, 0, 3}));
    EXPECT_EQ(window_->get_current_tab(), 0);  // the bar never changes it itself
}

TEST_F(MainWindowQmlTest, CardTilesArePlacedByIndex) {
    window_->set_cards(cards(5));
    lay_out_grid();
    // Five cards at three to a row need two rows: 2 * 208 + 12 = 428.
    EXPECT_EQ(item("card_grid_flickable")->property("contentHeight").toInt(), 428);
    window_->set_cards(cards(8));
    for (const auto& c : testing::tile_placement_cases) {
        // The case gives only a width, and 798 is the width the list has beside the detail panel,
        // so opening the panel is how the test gets there.
        window_->set_product_detail_open(c.list_width == 798);
        // The new width changes the columns, and tiles move only in a layout pass, so one is
        // forced before positions are read.
        lay_out_grid();
        ASSERT_EQ(item("card_grid")->width(), c.list_width);
        QQuickItem* tile = item(QStringLiteral("card_row_card-%1").arg(c.index));
        ASSERT_NE(tile, nullptr) << c.index;
        EXPECT_EQ(grid_position(tile), QPointF(c.expected.x, c.expected.y)) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile->width(), c.expected.width) << c.index << "@" << c.list_width;
        EXPECT_EQ(tile->height(), c.expected.height) << c.index << "@" << c.list_width;
    }
}

// The recipient popup of a card in any row shows its whole column, from
// "Purpose" to "Copy Rx" and its buttons, inside the window and under the
// search bar: under its card when it fits there, else moved up only as far
// as it must.
TEST_F(MainWindowQmlTest, ARecipientPopupShowsItsWholeColumnUnderTheSearchBar) {
    show_and_activate();
    // Nine cards make three rows. Each one gets these fields filled in, so that the popup's column
    // is long enough to test the space it needs.
    std::vector<CardData> rows = cards(9);
    for (auto& row : rows) {
        row.email = "ada@example.com";
        row.purpose = "Tester";
        row.discord_username = "ada";
        row.vision_rx_od = "-1.25";
        row.vision_rx_os = "-1.50";
        row.products_on_hand = {"Lens A", "Lens B", "Frame C"};
        row.shipment_label = "Delivered";
        row.shipped_date = "2026-12-01";
        row.product_names = {"Lens A", "Frame C"};
    }
    window_->set_cards(rows);
    lay_out_grid();
    const qreal search_bottom = item("search_box")->mapToScene(QPointF(0, item("search_box")->height())).y();
    // Card 0 is in the first row, 3 and 4 in the second, at its first and second column.
    for (const int index : {0, 3, 4}) {
        SCOPED_TRACE(index);
        QQuickItem* tile = item(QStringLiteral("card_row_card-%1").arg(index));
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(QMetaObject::invokeMethod(tile, "open_recipient_details"));
        QQuickItem* body = nullptr;
        QQuickItem* content = nullptr;
        // The popup is made first and laid out later. The wait ends only when the last line has a
        // height and the body is at least as tall as its content, so that half-finished sizes are
        // not measured.
        ASSERT_TRUE(eventually([&] {
            body = item("detail_key_scope");
            content = item("detail_content");
            return body != nullptr && content != nullptr && item("detail_copy_rx") != nullptr &&
                   item("detail_copy_rx")->height() > 0 && content->property("contentHeight").toReal() > 0 &&
                   body->height() >= content->property("contentHeight").toReal();
        }));
        const QRectF panel = body->mapRectToScene(body->boundingRect());
        EXPECT_EQ(panel.width(), 280);
        EXPECT_GE(panel.top(), search_bottom);
        // The popup keeps 8 pixels from the window's bottom edge, so with a height of 760 it may
        // reach 752.
        EXPECT_LE(panel.bottom(), view_->height() - 8);
        // The whole column fits its area: nothing to scroll, nothing cut.
        EXPECT_LE(content->property("contentHeight").toReal(), content->height());
        const QRectF copy = item("detail_copy_rx")->mapRectToScene(item("detail_copy_rx")->boundingRect());
        EXPECT_LE(copy.bottom(), panel.bottom() - 32);  // above the button row
        // PARVELO_POPUP_PNG=file saves the window with a second row's popup, for a look.
        if (const QByteArray out = qgetenv("PARVELO_POPUP_PNG"); !out.isEmpty() && index == 3) {
            view_->grabWindow().save(QString::fromLocal8Bit(out));
        }
        const QPointF tile_top = tile->mapToScene(QPointF(0, 0));
        // The place under a card is 200 below the tile's top. A first-row tile at y 84 puts the
        // popup at 284, which leaves room for 468 pixels; one row down it starts at 492 and has
        // 260. Only a popup that fits is held to that exact place.
        if (tile_top.y() + 200 + panel.height() <= view_->height() - 8) {
            EXPECT_EQ(panel.top(), tile_top.y() + 200);
        }
        QMetaObject::invokeMethod(tile, "close_recipient_details");
        // Waits until the popup is gone, or the next pass would find this card's popup by the same
        // name.
        ASSERT_TRUE(eventually([&] { return item("detail_key_scope") == nullptr; }));
    }
}

TEST_F(MainWindowQmlTest, OneViewShowsForEachFlagCombination) {
    for (const auto& c : testing::view_area_cases) {
        window_->set_grid_view(c.grid);
        window_->set_recipient_grid_view(c.recipient);
        window_->set_product_detail_open(c.detail);
        // Names the failing case by its flags, so grid and detail without recipients reads "101".
        const std::string label = std::to_string(c.grid) + std::to_string(c.recipient) + std::to_string(c.detail);
        const bool with_detail = c.expected == ViewArea::CardGridWithDetail;
        // The card grid is an item that stays and changes its visibility, while the other areas
        // are checked by whether they are there at all.
        EXPECT_EQ(item("card_grid")->isVisible(), c.expected == ViewArea::CardGrid || with_detail) << label;
        EXPECT_EQ(present("product_detail_panel"), with_detail) << label;
        EXPECT_EQ(present("recipient_grid"), c.expected == ViewArea::RecipientGrid) << label;
        EXPECT_EQ(present("products_view"), c.expected == ViewArea::ProductsView) << label;
        // The narrow width needs the panel actually showing beside the cards; the detail flag
        // alone does not decide it.
        EXPECT_EQ(window_->get_card_list_width(), with_detail ? 798 : 1128) << label;
    }
}

TEST_F(MainWindowQmlTest, EmptyStatesFollowTheSearchText) {
    EXPECT_TRUE(present("no_orders_state"));
    EXPECT_FALSE(present("no_search_results_state"));
    // With no cards in either case, the search text alone switches from the message for no orders
    // to the one for no results.
    window_->set_search_text("a");
    EXPECT_FALSE(present("no_orders_state"));
    EXPECT_TRUE(present("no_search_results_state"));
    EXPECT_TRUE(present("result_count_label"));
    window_->set_cards(cards(1));
    // A single card is enough to remove the message, even with the search text still set.
    EXPECT_FALSE(present("no_search_results_state"));
    window_->set_cards({});
    // The empty states belong to the card list, so another view hides them although the list is
    // still empty.
    window_->set_grid_view(true);
    EXPECT_FALSE(present("no_orders_state"));
    EXPECT_FALSE(present("no_search_results_state"));
}

TEST_F(MainWindowQmlTest, BreadcrumbBarAndViewAreaFollowTheGroupView) {
    QQuickItem* area = item("view_area");
    EXPECT_EQ(area->y(), 72);
    EXPECT_EQ(area->height(), 628);
    window_->set_selected_group_key("SN-1");
    // A group key alone opens no bar; `group_cards_view` does.
    EXPECT_FALSE(present("breadcrumb_bar"));

    window_->set_group_cards_view(true);
    window_->set_breadcrumb_label("Lens Kit");
    ASSERT_TRUE(present("breadcrumb_bar"));
    EXPECT_EQ(item("breadcrumb_bar")->position(), QPointF(60, 72));
    EXPECT_EQ(item("breadcrumb_bar")->size(), QSizeF(1128, 32));
    EXPECT_EQ(item("breadcrumb_group_label")->property("text").toString(), "Lens Kit");
    EXPECT_TRUE(present("breadcrumb_separator"));
    EXPECT_EQ(item("breadcrumb_key")->property("text").toString(), "SN-1");
    // The bar's 32 pixels come out of the view area: it starts at 72 + 32 = 104 and shrinks from
    // 628 to 596, so its lower edge stays at 700.
    EXPECT_EQ(area->y(), 104);
    EXPECT_EQ(area->height(), 596);
    EXPECT_EQ(area->y() + area->height(), 700);

    // A key made of one space still counts as a key; it is not trimmed before the check.
    window_->set_selected_group_key(" ");
    EXPECT_TRUE(present("breadcrumb_separator"));
    window_->set_selected_group_key("");
    EXPECT_FALSE(present("breadcrumb_separator"));
    EXPECT_FALSE(present("breadcrumb_key"));
    window_->set_group_cards_view(false);
    EXPECT_FALSE(present("breadcrumb_bar"));
}

TEST_F(MainWindowQmlTest, PendingEditsBadgeNarrowsTheSearchBox) {
    for (const auto& c : testing::pending_edits_cases) {
        window_->set_pending_edit_count(c.count);
        EXPECT_EQ(item("search_box")->width(), c.search_width) << c.count;
        QQuickItem* badge = item("pending_edits_badge");
        // A case without text stands for no badge, and the comparison catches both a missing badge
        // and one too many. It also has to stop the test, as the lines below use the pointer.
        ASSERT_EQ(badge != nullptr, c.text != nullptr) << c.count;
        if (badge != nullptr) {
            EXPECT_EQ(badge->property("text").toString(), c.text);
            EXPECT_EQ(badge->position(), QPointF(886, 30));
        }
    }
}

TEST_F(MainWindowQmlTest, OverlaysAreVisibleOnlyWhileOpen) {
    window_->set_lookup_card_id("unassigned:order:7");
    window_->set_lookup_card_label("Pat Doe");
    window_->set_lookup_open(true);
    EXPECT_TRUE(item("product_lookup_wrapper")->isVisible());
    // The subtitle takes the label, not the card id set above it.
    EXPECT_EQ(item("product_lookup_subtitle")->property("text").toString(), "Adding item to Pat Doe");
    EXPECT_EQ(item("product_lookup_dialog")->position(), QPointF(360, 120));
    EXPECT_TRUE(present("product_lookup_list"));
    window_->set_lookup_create_open(true);
    // The list and the form take turns in the same dialog: opening the form removes the list.
    EXPECT_FALSE(present("product_lookup_list"));
    EXPECT_TRUE(present("new_product_form"));

    window_->set_picker_card_name("Cleo Vance");
    // Opened while the lookup is still open. The facade does not close one dialog when another
    // opens; that is up to the program.
    window_->set_recipient_picker_open(true);
    EXPECT_TRUE(item("recipient_picker_overlay")->isVisible());
    EXPECT_EQ(item("recipient_picker_title")->property("text").toString(), "Pick Recipient for Cleo Vance");
    EXPECT_EQ(item("recipient_picker_dialog")->position(), QPointF(400, 140));
    EXPECT_TRUE(present("recipient_picker"));
    window_->set_picker_create_open(true);
    EXPECT_FALSE(present("recipient_picker"));
    EXPECT_TRUE(present("new_recipient_form"));

    window_->set_add_product_open(true);
    window_->set_add_to_card_open(true);
    EXPECT_TRUE(present("add_product_dialog"));
    EXPECT_TRUE(present("add_product_to_card_dialog"));
}

TEST_F(MainWindowQmlTest, CardRowsSurviveARebuildThatKeepsThem) {
    window_->set_cards({card("a"), card("b"), card("c")});
    lay_out_grid();
    QQuickItem* b = item("card_row_b");
    QQuickItem* c = item("card_row_c");
    ASSERT_NE(b, nullptr);
    // The QML declares no such property, so Qt attaches it to this one object. It would be lost if
    // the tile were destroyed and made again, which makes it a mark of identity.
    b->setProperty("test_draft", QStringLiteral("unsaved note"));

    // One pass with each kind of change: a leaves, x comes in, c and b swap their order, and b
    // also has new content.
    auto next = std::vector<CardData>{card("c"), card("x"), card("b")};
    next[2].shipment_status = "Delivered";
    window_->set_cards(std::move(next));
    lay_out_grid();

    // The same pointer as before: the rebuild moved b's tile instead of making another.
    EXPECT_EQ(item("card_row_b"), b);
    EXPECT_EQ(item("card_row_c"), c);
    EXPECT_EQ(b->property("test_draft").toString(), "unsaved note");
    // The index follows the move from 1 to 2, although the tile was not made again.
    EXPECT_EQ(b->property("card_index").toInt(), 2);
    EXPECT_EQ(b->property("card").toMap().value("shipment_status").toString(), "Delivered");
    // Column 2 of the grid: tiles start at 12 and repeat every 372 pixels, so 12 + 2 * 372 = 756.
    EXPECT_EQ(grid_position(b).x(), 756);
    EXPECT_FALSE(present("card_row_a"));

    CardData replaced = card("b");
    replaced.note = "Fragile";
    // Replaces the row by its present index. The tile must take the new note and still be the same
    // object.
    window_->set_cards_row(2, replaced);
    EXPECT_EQ(item("card_row_b"), b);
    EXPECT_EQ(b->property("card").toMap().value("note").toString(), "Fragile");
}

// ---- The card grid at scale and the row state of each card ------------------

TEST_F(MainWindowQmlTest, AGridOfTenThousandCardsMakesTilesOnlyForTheScreen) {
    show_and_activate();
    window_->set_cards(cards(10'000));
    ASSERT_TRUE(eventually([&] { return present("card_row_card-0"); }));
    // 628 px of view: four rows of three on screen (the fourth by its top
    // 4 px), and none made ahead.
    EXPECT_EQ(tiles().size(), 12U);
    // 10,000 cards at three to a row are 3333 full rows and one more with a single card, so 3334
    // rows, or 693,484 pixels with the margin.
    EXPECT_EQ(item("card_grid_flickable")->property("contentHeight").toInt(), 3334 * 208 + 12);

    QTest::keyClick(view_, Qt::Key_End);
    ASSERT_TRUE(eventually([&] { return present("card_row_card-9999"); }));
    // The tiles of the top rows must be gone after the jump, or the number of tiles would grow
    // with the distance scrolled.
    EXPECT_FALSE(present("card_row_card-0"));
    EXPECT_LE(tiles().size(), 12U);
    // Card 9999 is 3333 * 3, so it stands alone in the first column of row 3333.
    EXPECT_EQ(grid_position(item("card_row_card-9999")), QPointF(12, 3333 * 208 + 12));
}

TEST_F(MainWindowQmlTest, ACardKeepsItsRowStateWhenItsTileScrollsAwayAndBack) {
    show_and_activate();
    window_->set_cards(cards(3'000));
    ASSERT_TRUE(eventually([&] { return present("card_row_card-4"); }));
    QQuickItem* tile = item("card_row_card-4");
    // The tile writes through the card id.
    ASSERT_TRUE(QMetaObject::invokeMethod(tile, "start_note_editing"));
    QVariant written;
    // An untyped QML function takes and returns QVariant, so both the argument and the result have
    // to be wrapped or the call finds no match.
    ASSERT_TRUE(QMetaObject::invokeMethod(tile, "edit_note_draft", Q_RETURN_ARG(QVariant, written),
                                          Q_ARG(QVariant, QStringLiteral("half a note"))));
    EXPECT_TRUE(written.toBool());
    EXPECT_EQ(tile->property("row_state").toMap().value("note_draft").toString(), "half a note");

    // Scrolled by the grid itself: the open editor has the keyboard, so End
    // and Home would move its cursor.
    item("card_grid_flickable")->setProperty("contentY", 900 * 208.0);
    lay_out_grid();
    // Without this wait the test could pass on a tile that had never left.
    ASSERT_TRUE(eventually([&] { return !present("card_row_card-4"); }));
    item("card_grid_flickable")->setProperty("contentY", 0.0);
    lay_out_grid();
    ASSERT_TRUE(eventually([&] { return present("card_row_card-4"); }));
    // The tile is looked up again, since it need not be the same object. What must survive is the
    // state, which the store keeps by card id.
    const auto state = item("card_row_card-4")->property("row_state").toMap();
    EXPECT_EQ(state.value("note_draft").toString(), "half a note");
    EXPECT_TRUE(state.value("note_editing").toBool());
    // A neighbour is checked too, as state held by the tile instead of the card could turn up on
    // the wrong one.
    EXPECT_FALSE(item("card_row_card-3")->property("row_state").toMap().value("note_editing").toBool());
}

// The grid hands a tile that scrolled away to a card coming into view: the
// tile then shows that card alone, by its name, its texts, its accessible
// names and its row state, and what it showed for the card before (a menu,
// an editor) goes.
TEST_F(MainWindowQmlTest, ATileTakenOverByAnotherCardShowsOnlyThatCard) {
    show_and_activate();
    window_->set_cards(cards(3'000));
    ASSERT_TRUE(eventually([&] { return present("card_row_card-1") && present("card_row_card-4"); }));
    // Held by guarded pointers: a tile made later at the address of one
    // that was destroyed is not a tile taken over.
    std::vector<QPointer<QQuickItem>> first_tiles;
    for (QQuickItem* tile : tiles()) first_tiles.emplace_back(tile);
    // Card 4 gets an open editor and card 1 an open menu: one is state the store keeps, the other
    // something that hangs on the tile. Neither may show on a card that takes the tile over.
    ASSERT_TRUE(QMetaObject::invokeMethod(item("card_row_card-4"), "start_note_editing"));
    ASSERT_TRUE(QMetaObject::invokeMethod(item("card_row_card-1"), "open_context_menu"));
    ASSERT_TRUE(eventually([&] { return item("menu_frame") != nullptr && item("menu_frame")->isVisible(); }));

    // Four rows down: the first four rows' tiles leave, the next rows' come.
    item("card_grid_flickable")->setProperty("contentY", 4 * 208.0);
    lay_out_grid();
    ASSERT_TRUE(eventually([&] { return present("card_row_card-12") && !present("card_row_card-4"); }));
    // The menu may be destroyed or merely hidden; either counts as closed.
    EXPECT_TRUE(eventually([&] { return item("menu_frame") == nullptr || !item("menu_frame")->isVisible(); }));

    QAccessible::setActive(true);
    int taken_over = 0;
    for (QQuickItem* tile : tiles()) {
        // The id is read from the card the tile now shows, and the name, text, accessible name and
        // state are then held against it. A tile that kept one part of its former card fails on
        // that part.
        const QString id = tile->property("card").toMap().value("card_id").toString();
        EXPECT_EQ(tile->objectName(), "card_row_" + id);
        EXPECT_TRUE(tile->isVisible()) << id.toStdString();
        QQuickItem* name = testing::find_named(tile, QStringLiteral("recipient_name_line"));
        ASSERT_NE(name, nullptr) << id.toStdString();
        EXPECT_EQ(name->property("text").toString(), id);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(name);
        ASSERT_NE(node, nullptr) << id.toStdString();
        EXPECT_EQ(node->role(), QAccessible::StaticText);
        EXPECT_EQ(node->text(QAccessible::Name), id);
        EXPECT_EQ(testing::find_named(tile, QStringLiteral("card_inline_editor")), nullptr) << id.toStdString();
        EXPECT_NE(testing::find_named(tile, QStringLiteral("note_line")), nullptr) << id.toStdString();
        EXPECT_FALSE(tile->property("row_state").toMap().value("note_editing").toBool()) << id.toStdString();
        if (std::any_of(first_tiles.begin(), first_tiles.end(),
                        [tile](const QPointer<QQuickItem>& first) { return first == tile; })) {
            ++taken_over;
        }
    }
    // Shows that tiles really were reused. If the grid had made new ones throughout, the loop
    // above would have proved nothing about taking over.
    EXPECT_GT(taken_over, 0);
    EXPECT_LE(tiles().size(), 15U);

    // Back at the top, card-4's tile (whichever it is) has its editor again.
    item("card_grid_flickable")->setProperty("contentY", 0.0);
    lay_out_grid();
    ASSERT_TRUE(eventually([&] { return present("card_row_card-4"); }));
    // The editor is built again from the editing flag kept for card 4, whichever tile now shows
    // that card.
    EXPECT_TRUE(eventually([&] {
        return testing::find_named(item("card_row_card-4"), QStringLiteral("card_inline_editor")) != nullptr;
    }));
    EXPECT_EQ(testing::find_named(item("card_row_card-1"), QStringLiteral("card_inline_editor")), nullptr);
    // Only the click that opens an editor gives it the keyboard, not its coming back into view.
    EXPECT_NE(view_->activeFocusItem(), testing::find_named(item("card_row_card-4"), QStringLiteral("note_input")));
}

// Rows scrolled in a few at a time take the tiles of the rows that left
// instead of new ones; a tile taken up under the resting pointer is not left
// hovered once the pointer moves on.
TEST_F(MainWindowQmlTest, RowsScrolledInTakeTheTilesOfTheRowsThatLeft) {
    show_and_activate();
    window_->set_cards(cards(3'000));
    ASSERT_TRUE(eventually([&] { return present("card_row_card-6"); }));
    std::vector<QPointer<QQuickItem>> first_tiles;
    for (QQuickItem* tile : tiles()) first_tiles.emplace_back(tile);
    // Counts by class name, as Qt names a type from a QML file after the file. That also finds a
    // tile whose object name does not mark it as a card on show, so tiles the grid holds back are
    // counted as well.
    const auto card_tiles = [&] {
        std::vector<QQuickItem*> everything;
        collect_all(view_->contentItem(), everything);
        return std::count_if(everything.begin(), everything.end(), [](QQuickItem* candidate) {
            return QString::fromLatin1(candidate->metaObject()->className()).startsWith(QLatin1String("CardRow_"));
        });
    };
    // On the info button of the third row's first tile: each step of two
    // rows brings a row of tiles the grid has just handed out under it.
    QQuickItem* info = testing::find_named(item("card_row_card-6"), QStringLiteral("info_touch_area"));
    ASSERT_NE(info, nullptr);
    QTest::mouseMove(view_, testing::scene_centre(info).toPoint());
    // The hover has to be established first, or its absence at the end would say nothing.
    ASSERT_TRUE(eventually([&] { return info->property("containsMouse").toBool(); }));

    for (int step = 1; step <= 8; ++step) {
        item("card_grid_flickable")->setProperty("contentY", step * 2 * 208.0);
        lay_out_grid();
        // Two rows are six cards, so the pointer that began over card 6 is over card 12 after step
        // 1 and card 54 after step 8.
        const std::string under_pointer = "card_row_card-" + std::to_string(6 * step + 6);
        ASSERT_TRUE(eventually([&] { return present(under_pointer.c_str()); })) << step;
        // Twice the twelve tiles of one screen. A grid that made new tiles for each step would
        // pass this limit after a few steps.
        EXPECT_LE(card_tiles(), 24) << step;
    }
    int taken_over = 0;
    for (QQuickItem* tile : tiles()) {
        if (std::any_of(first_tiles.begin(), first_tiles.end(),
                        [tile](const QPointer<QQuickItem>& first) { return first == tile; })) {
            ++taken_over;
        }
    }
    // At least one tile from the start must still be in use after eight steps.
    EXPECT_GT(taken_over, 0);

    // The pointer goes to the window's corner, away from the tiles. Each tile must then drop its
    // hover, including those that changed cards while the pointer rested on them.
    QTest::mouseMove(view_, QPoint(view_->width() - 2, view_->height() - 2));
    ASSERT_TRUE(eventually([&] {
        for (QQuickItem* tile : tiles()) {
            if (testing::find_named(tile, QStringLiteral("info_touch_area"))->property("containsMouse").toBool()) {
                return false;
            }
        }
        return true;
    }));
}

// While a recipients' grid stands in for the card list, a pass handing the
// model every card in the grid's order makes no card tiles; back on the list,
// its first cards have their tiles again, in their places.
TEST_F(MainWindowQmlTest, AGridTabMakesNoCardTiles) {
    show_and_activate();
    auto every = cards(60);
    window_->set_cards(every);
    ASSERT_TRUE(eventually([&] { return present("card_row_card-1"); }));
    lay_out_grid();
    // Remembered as a place, not as a card, because after the reversal another card has to stand
    // there.
    const QPointF first_place = grid_position(item("card_row_card-0"));

    window_->set_grid_view(true);
    window_->set_recipient_grid_view(true);
    // The order is turned around while the list is hidden, so card 59 is now first and card 0
    // last.
    std::reverse(every.begin(), every.end());
    window_->set_cards(every);
    EXPECT_TRUE(eventually([&] { return tiles().empty(); }));
    // The cards are still in the model; only their tiles are gone.
    EXPECT_EQ(window_->get_cards().size(), 60U);

    // `recipient_grid_view` stays set. Clearing `grid_view` alone brings the card list back.
    window_->set_grid_view(false);
    ASSERT_TRUE(eventually([&] { return present("card_row_card-59") && present("card_row_card-57"); }));
    lay_out_grid();
    EXPECT_EQ(grid_position(item("card_row_card-59")), first_place);
    // Card 0 is now in the last of 20 rows, far below the screen.
    EXPECT_FALSE(present("card_row_card-0"));
}

// Narrowing and widening the list over and over: every card shown has one
// visible tile by its name, and no tile is left behind (a tile the grid
// kept for another card is taken over or goes).
TEST_F(MainWindowQmlTest, NarrowingAndWideningShowEachCardOnceAndLeaveNoTilesBehind) {
    show_and_activate();
    const auto all_cards = cards(60);
    // Each seventh card from 0 to 56, nine in total, so the narrowed list fits on one screen.
    std::vector<CardData> some;
    for (std::size_t i = 0; i < all_cards.size(); i += 7) some.push_back(all_cards[i]);
    // Counted by class, to include tiles that the grid keeps in reserve and that the search by
    // object name may miss.
    const auto card_tiles = [&] {
        std::vector<QQuickItem*> everything;
        collect_all(view_->contentItem(), everything);
        return std::count_if(everything.begin(), everything.end(), [](QQuickItem* candidate) {
            return QString::fromLatin1(candidate->metaObject()->className()).startsWith(QLatin1String("CardRow_"));
        });
    };
    // The names of the visible tiles, sorted.
    const auto shown = [&] {
        std::vector<std::string> names;
        for (QQuickItem* tile : tiles()) {
            // The parent is checked as well, since the grid puts each tile inside a cell.
            if (tile->isVisible() && tile->parentItem()->isVisible()) names.push_back(tile->objectName().toStdString());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    std::vector<std::string> first_twelve;
    for (int i = 0; i < 12; ++i) first_twelve.push_back("card_row_card-" + std::to_string(i));
    // Sorted as text, where "card-10" comes before "card-2". The shown names are sorted the same
    // way, so the two lists can be compared directly.
    std::sort(first_twelve.begin(), first_twelve.end());
    std::vector<std::string> narrowed;
    for (const auto& row : some) narrowed.push_back("card_row_" + row.card_id);
    std::sort(narrowed.begin(), narrowed.end());

    // Repeated ten times, because a tile left behind in each round would add up and break the
    // limits.
    for (int round = 0; round < 10; ++round) {
        window_->set_cards(all_cards);
        lay_out_grid();
        ASSERT_TRUE(eventually([&] { return shown() == first_twelve; })) << round;
        // The lists above hold visible tiles only; this count also finds a named tile that is
        // still there but hidden.
        EXPECT_EQ(tiles().size(), 12U) << round;
        window_->set_cards(some);
        lay_out_grid();
        ASSERT_TRUE(eventually([&] { return shown() == narrowed; })) << round;
        EXPECT_EQ(tiles().size(), narrowed.size()) << round;
        EXPECT_LE(card_tiles(), 24) << round;
    }
}

TEST_F(MainWindowQmlTest, RowStateFollowsItsCardThroughAReorderAndLeavesWithIt) {
    show_and_activate();
    auto rows = cards(600);
    window_->set_cards(rows);
    auto* states = window_->card_row_states();
    // Written straight to the store by card id, without going through a tile.
    ASSERT_TRUE(states->set_text(QStringLiteral("card-0"), QStringLiteral("note_draft"), QStringLiteral("first")));
    ASSERT_TRUE(states->set_flag(QStringLiteral("card-1"), QStringLiteral("note_editing"), true));

    // A filter pass that turns the order around (a reset: every row moves).
    std::reverse(rows.begin(), rows.end());
    window_->set_cards(rows);
    // After the reversal cards 1 and 0 are the last two of 600, so End brings them on screen.
    QTest::keyClick(view_, Qt::Key_End);
    ASSERT_TRUE(eventually([&] { return present("card_row_card-0") && present("card_row_card-1"); }));
    EXPECT_EQ(item("card_row_card-0")->property("row_state").toMap().value("note_draft").toString(), "first");
    EXPECT_TRUE(item("card_row_card-1")->property("row_state").toMap().value("note_editing").toBool());
    // Card 2 was given no state and must not have picked up that of its neighbour.
    EXPECT_FALSE(item("card_row_card-2")->property("row_state").toMap().value("note_editing").toBool());
    EXPECT_EQ(item("card_row_card-2")->property("row_state").toMap().value("note_draft").toString(), "");

    // A pass without card-1 drops its state; the card coming back starts afresh.
    rows.erase(rows.end() - 2);
    window_->set_cards(rows);
    EXPECT_FALSE(states->has_state(QStringLiteral("card-1")));
    EXPECT_TRUE(states->has_state(QStringLiteral("card-0")));
    // The same id returns as a new card. Its editing flag must be off, although it was on before
    // the card left.
    rows.push_back(card("card-1"));
    window_->set_cards(rows);
    ASSERT_TRUE(eventually([&] { return present("card_row_card-1"); }));
    EXPECT_FALSE(item("card_row_card-1")->property("row_state").toMap().value("note_editing").toBool());
}

TEST_F(MainWindowQmlTest, EveryTextIsPlainText) {
    // Sets many properties at once, a number of them with markup in the text, so that as many text
    // items as possible exist for the walk below. The overlays can be open together for this.
    window_->set_pending_edit_count(3);
    window_->set_group_cards_view(true);
    window_->set_breadcrumb_label("<b>group</b>");
    window_->set_selected_group_key("<i>SN</i>");
    window_->set_toast_text("<b>note</b>");
    window_->set_toast_has_undo(true);
    window_->set_toast_visible(true);
    window_->set_search_text("x");
    window_->set_lookup_open(true);
    window_->set_lookup_card_id("<u>c</u>");
    window_->set_recipient_picker_open(true);
    window_->set_picker_card_name("<s>name</s>");
    window_->set_cards({card("<b>ada</b>")});
    window_->set_status_filters({{"<b>Gift</b>", {}, true}});

    std::vector<QQuickItem*> items;
    collect_all(view_->contentItem(), items);
    int texts = 0;
    for (QQuickItem* candidate : items) {
        // The prefix also matches QQuickTextInput, which has no `textFormat`; the second condition
        // leaves it out.
        if (QString::fromLatin1(candidate->metaObject()->className()).startsWith(QLatin1String("QQuickText")) &&
            candidate->metaObject()->indexOfProperty("textFormat") >= 0) {
            ++texts;
            EXPECT_EQ(candidate->property("textFormat").toInt(), 0)  // Text.PlainText
                << candidate->objectName().toStdString() << ": " << candidate->property("text").toString().toStdString();
        }
    }
    // Keeps the test from passing because the walk found few or no texts.
    EXPECT_GT(texts, 15);
}

// ---- Keys and focus ------------------------------------------------------------

TEST_F(MainWindowQmlTest, KeysReachTheirCallbacks) {
    show_and_activate();
    std::vector<std::string> calls;
    window_->on_previous_tab([&] { calls.push_back("previous"); });
    window_->on_next_tab([&] { calls.push_back("next"); });
    window_->on_escape_pressed([&] { calls.push_back("escape"); });
    window_->on_refresh_all([&] { calls.push_back("refresh"); });
    window_->on_type_to_search([&](std::string text) { calls.push_back("type " + text); });
    QTest::keyClick(view_, Qt::Key_Up);
    // Control does not stop Down from changing the tab, whereas Control with a letter, as in
    // Ctrl+F below, starts no search.
    QTest::keyClick(view_, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(view_, Qt::Key_Escape);
    QTest::keyClick(view_, Qt::Key_F5);
    QTest::keyClick(view_, 'a');
    QTest::keyClick(view_, 'A', Qt::ShiftModifier);
    // This key and the three after it belong to no action, so they must leave the list of calls as
    // it is.
    QTest::keyClick(view_, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(view_, Qt::Key_Left);
    QTest::keyClick(view_, Qt::Key_PageDown);
    QTest::keyClick(view_, Qt::Key_F2);
    EXPECT_EQ(calls, (std::vector<std::string>{"previous", "next", "escape", "refresh", "type a", "type A"}));
}

TEST_F(MainWindowQmlTest, HomeAndEndScrollTheCardListWithinItsContent) {
    show_and_activate();
    int home = 0;
    int end = 0;
    window_->on_home_key_pressed([&] { ++home; });
    window_->on_end_key_pressed([&] { ++end; });
    QQuickItem* flick = item("card_grid_flickable");
    int played = 0;
    for (const auto& c : testing::end_offset_cases) {
        const int content = static_cast<int>(c.content);
        // The cases state content heights, and the test rebuilds them from cards. A height of 428
        // gives (428 - 12) / 208 = 2 rows, so 6 cards; a height that leaves a remainder cannot be
        // built this way.
        if ((content - 12) % 208 != 0) {
            continue;  // not the height of a grid of whole rows
        }
        window_->set_cards(cards((content - 12) / 208 * 3));
        window_->set_group_cards_view(c.group);
        lay_out_grid();
        // Confirms that the cards really give the height the case asks for before any offset is
        // compared.
        ASSERT_EQ(flick->property("contentHeight").toDouble(), c.content);
        QTest::keyClick(view_, Qt::Key_End);
        // The group flag matters because the breadcrumb bar makes the view 32 pixels shorter, and
        // with it changes where the end of the content lies.
        EXPECT_EQ(flick->property("contentY").toDouble(), c.expected) << c.content << (c.group ? " group" : "");
        QTest::keyClick(view_, Qt::Key_Home);
        EXPECT_EQ(flick->property("contentY").toDouble(), 0);
        ++played;
    }
    // Fixes how many cases were really played, so a change in the case table cannot let the skip
    // above empty the loop unnoticed.
    EXPECT_EQ(played, 6);
    EXPECT_EQ(home, played);
    EXPECT_EQ(end, played);
}

TEST_F(MainWindowQmlTest, EscapeInTheLookupClosesItInsteadOfTheBackStep) {
    show_and_activate();
    std::vector<std::string> calls;
    window_->on_escape_pressed([&] { calls.push_back("escape"); });
    // The handler does what the program would: the overlay only asks to be closed, and
    // `lookup_open` changes here.
    window_->on_close_product_lookup([&] {
        calls.push_back("close");
        window_->set_lookup_open(false);
    });
    window_->set_lookup_open(true);
    window_->set_lookup_focus_request(1);
    QTest::keyClick(view_, Qt::Key_Escape);
    EXPECT_EQ(calls, std::vector<std::string>{"close"});
    // Either item will do, as both hand the keys to the window's rules; the second Escape below
    // proves it.
    EXPECT_TRUE(item("key_handler")->hasActiveFocus() || item("search_focus_sink")->hasActiveFocus());
    QTest::keyClick(view_, Qt::Key_Escape);  // the keys are back with the window
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "escape"}));
}

TEST_F(MainWindowQmlTest, AHiddenLookupKeepsNoKeysWhicheverWayItClosed) {
    show_and_activate();
    std::vector<std::string> calls;
    window_->on_escape_pressed([&] { calls.push_back("escape"); });
    window_->on_close_product_lookup([&] { calls.push_back("close"); });
    QQuickItem* scope = item("product_lookup_scope");
    window_->set_lookup_open(true);
    window_->set_lookup_focus_request(1);
    // Opening and the focus request together put the keys in the overlay. Without this the checks
    // after closing would pass for the wrong reason.
    ASSERT_TRUE(scope->hasActiveFocus());
    window_->set_lookup_open(false);  // closed by the program, not through an overlay route
    // Disabled as well as hidden: an item that is not enabled cannot take active focus in Qt
    // Quick.
    EXPECT_FALSE(scope->isEnabled());
    EXPECT_FALSE(scope->hasActiveFocus());
    QTest::keyClick(view_, Qt::Key_Escape);
    window_->set_lookup_focus_request(2);  // a request while hidden moves nothing into the overlay
    EXPECT_FALSE(scope->hasActiveFocus());
    QTest::keyClick(view_, Qt::Key_Escape);
    // Both keys went to the window and none to the lookup, whose handler would have added "close".
    EXPECT_EQ(calls, (std::vector<std::string>{"escape", "escape"}));
}

TEST_F(MainWindowQmlTest, EscapeInThePickerRunsTheCloseSequence) {
    show_and_activate();
    int escape = 0;
    window_->on_escape_pressed([&] { ++escape; });
    // Leaves a search text and an open form behind, so the test can see that closing clears them.
    window_->set_picker_search_text("bo");
    window_->set_picker_create_open(true);
    window_->set_recipient_picker_open(true);
    QTest::keyClick(view_, Qt::Key_Escape);
    EXPECT_FALSE(window_->get_recipient_picker_open());
    EXPECT_EQ(window_->get_picker_search_text(), "");
    EXPECT_FALSE(window_->get_picker_create_open());
    // The picker uses the key up; the window's own Escape step must not run as well.
    EXPECT_EQ(escape, 0);
}

TEST_F(MainWindowQmlTest, FocusOperationsMoveTheKeyboardBetweenSearchAndKeyHandler) {
    show_and_activate();
    QQuickItem* input = item("search_input");
    window_->set_search_text("abc");
    window_->focus_search();
    EXPECT_TRUE(input->hasActiveFocus());
    EXPECT_TRUE(window_->get_search_has_focus());
    // The caret is behind the third character with nothing selected, so the next letter is added
    // to "abc" and does not replace it.
    EXPECT_EQ(input->property("cursorPosition").toInt(), 3);
    EXPECT_EQ(input->property("selectedText").toString(), "");
    EXPECT_EQ(item("search_box")->property("border").value<QObject*>()->property("color").value<QColor>(),
              QColor("#4a7cff"));

    std::vector<std::string> edits;
    window_->on_search_changed([&](std::string text) { edits.push_back(text); });
    int typed = 0;
    window_->on_type_to_search([&](std::string) { ++typed; });
    QTest::keyClick(view_, Qt::Key_D);
    // One key typed in the field gives one callback with the complete text, and the property
    // already holds the same.
    EXPECT_EQ(edits, std::vector<std::string>{"abcd"});
    EXPECT_EQ(window_->get_search_text(), "abcd");
    // The letter went into the field, so it must not also count as typing that starts a search.
    EXPECT_EQ(typed, 0);

    window_->focus_key_handler();
    EXPECT_FALSE(input->hasActiveFocus());
    EXPECT_FALSE(window_->get_search_has_focus());
    QTest::keyClick(view_, Qt::Key_E);
    EXPECT_EQ(typed, 1);
    // With the keys on the handler, a letter raises `type_to_search` and the text stays as it was.
    // Adding the letter is the program's job, and this handler only counts.
    EXPECT_EQ(window_->get_search_text(), "abcd");
}

TEST_F(MainWindowQmlTest, ClickingTheContentAreaTakesFocusFromTheSearch) {
    show_and_activate();
    window_->focus_search();
    ASSERT_TRUE(window_->get_search_has_focus());
    // Below the view area, which ends at y 700, so no card or view takes the click first.
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(600, 740));
    EXPECT_FALSE(window_->get_search_has_focus());
    EXPECT_TRUE(present("card_search_placeholder"));
}

TEST_F(MainWindowQmlTest, ClickingTheEmptyCardAreaTakesFocusFromTheSearch) {
    show_and_activate();
    window_->set_cards(cards(2));
    window_->focus_search();
    ASSERT_TRUE(window_->get_search_has_focus());
    // Inside the view area (x 60, y 72), below the one row of tiles.
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(600, 500));
    EXPECT_FALSE(window_->get_search_has_focus());

    window_->set_cards(cards(40));  // a grid that scrolls takes the click as well
    window_->focus_search();
    ASSERT_TRUE(window_->get_search_has_focus());
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(60 + 6, 400));  // the gap left of the tiles
    EXPECT_FALSE(window_->get_search_has_focus());
}

TEST_F(MainWindowQmlTest, RefreshAllButtonRespectsBusy) {
    show_and_activate();
    int calls = 0;
    window_->on_refresh_all([&] { ++calls; });
    // Given in window coordinates, since the click is sent to the window and not to the item.
    const QPoint button(1046 + 63, 22 + 16);
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, button);
    window_->set_refresh_all_busy(true);
    window_->set_refresh_all_label("Refreshing...");
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, button);
    // The second click is dropped by `refresh_all_button_clicked`, which reads the busy flag
    // itself; the button does not need to be disabled for that.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(item("refresh_all_button")->property("color").value<QColor>(), QColor("#3a5299"));
}


TEST_F(MainWindowQmlTest, ActiveTabBackgroundAndFlashSettleAfterTheirAnimation) {
    // Reads the colour anew at each call, which the waits below rely on while it is animated.
    auto background = [&](int tab) {
        return item(QStringLiteral("view_tab_%1").arg(tab))->property("color").value<QColor>();
    };
    show_and_activate();
    ASSERT_TRUE(eventually([&] { return background(0) == QColor("#252a3a"); }));
    window_->set_current_tab(1);
    window_->set_tab_switch_flash(true);
    ASSERT_TRUE(eventually([&] { return background(1) == QColor("#3a5a9f"); }));
    // The tab that was left fades to fully transparent, so its alpha is checked rather than a
    // colour.
    ASSERT_TRUE(eventually([&] { return background(0).alpha() == 0; }));
    // The flash is a state the program switches on and off; once it ends, the tab settles on the
    // ordinary active colour.
    window_->set_tab_switch_flash(false);
    ASSERT_TRUE(eventually([&] { return background(1) == QColor("#252a3a"); }));
}

TEST_F(MainWindowQmlTest, HoveringATabShowsItsTooltipBesideTheBar) {
    show_and_activate();
    EXPECT_FALSE(present("tab_tooltip"));
    QTest::mouseMove(view_, QPoint(24, 72 + 48 + 20));  // tab 1
    ASSERT_TRUE(eventually([&] { return present("tab_tooltip"); }));
    QQuickItem* tooltip = item("tab_tooltip");
    const QPointF at = tooltip->mapToItem(item("view_tab_bar"), QPointF(0, 0));
    // The tooltip starts 4 pixels to the right of the 48-pixel bar.
    EXPECT_EQ(at, QPointF(52, 58));
    EXPECT_EQ(tooltip->width(), 90);
    EXPECT_EQ(tooltip->height(), 24);
    // Tab 0 covers 4 to 44 and tab 1 begins at 48, so y 44 in the bar belongs to neither and the
    // tooltip has to go.
    QTest::mouseMove(view_, QPoint(24, 72 + 44));  // the 4-pixel gap between tabs 0 and 1
    ASSERT_TRUE(eventually([&] { return !present("tab_tooltip"); }));
}

TEST_F(MainWindowQmlTest, HeaderAndBreadcrumbClicksRaiseTheirCallbacks) {
    show_and_activate();
    std::vector<std::string> calls;
    window_->on_open_settings([&] { calls.push_back("settings"); });
    window_->on_breadcrumb_back([&] { calls.push_back("back"); });
    window_->on_status_chip_clicked([&](int index) { calls.push_back("chip " + std::to_string(index)); });
    window_->set_status_filters({{"Not Shipped", {}, false}, {"In Transit", {}, false}});
    // The back step lives in the breadcrumb bar, which is there only in the group view.
    window_->set_group_cards_view(true);

    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(4 + 26, 2 + 9));
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(60 + 12 + 14, 72 + 14));
    QQuickItem* chip = item("status_filter_chip_1");
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(eventually([&] { return chip->width() > 20; }));
    QQuickItem* first = item("status_filter_chip_0");
    // The chips are placed by a layout that runs with the frames. The test waits for their final
    // places, 8 from the left and 6 apart, because a click on a chip still moving could hit the
    // other one.
    ASSERT_TRUE(eventually([&] { return first->mapToItem(item("status_filter_bar"), QPointF(0, 0)) == QPointF(8, 5); }));
    ASSERT_TRUE(eventually([&] { return chip->x() == first->x() + first->width() + 6; }));
    EXPECT_EQ(first->height(), 26);
    click(chip);
    EXPECT_EQ(calls, (std::vector<std::string>{"settings", "back", "chip 1"}));
}

TEST_F(MainWindowQmlTest, OverlayBackdropsCloseAndTheirDialogBoxesDoNot) {
    show_and_activate();
    int lookup_closed = 0;
    window_->on_close_product_lookup([&] { ++lookup_closed; });
    window_->set_lookup_open(true);
    window_->set_lookup_focus_request(1);  // as every opening does: the cursor in the search field
    ASSERT_TRUE(item("product_search_input")->hasActiveFocus());
    // The dialog box starts at (360, 120), so this point is inside it. The click must neither
    // close the lookup nor take the cursor from its field.
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(600, 400));  // inside the box
    EXPECT_EQ(lookup_closed, 0);
    EXPECT_TRUE(item("product_search_input")->hasActiveFocus());
    // The first click on the dimmed area only takes the keys from the field, the next one closes.
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(100, 400));
    EXPECT_EQ(lookup_closed, 0);
    EXPECT_FALSE(item("product_search_input")->hasActiveFocus());
    EXPECT_TRUE(item("product_lookup_keys")->hasActiveFocus());
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(100, 400));
    EXPECT_EQ(lookup_closed, 1);
    // The handler above only counts, so the lookup is still open and is closed here, out of the
    // way of the picker.
    window_->set_lookup_open(false);

    window_->set_recipient_picker_open(true);
    window_->set_picker_search_text("bo");
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(600, 400));
    EXPECT_TRUE(window_->get_recipient_picker_open());
    QQuickItem* close = item("recipient_picker_close");
    // Waits for the layout: the button's right edge ends at 16 + 368 = 384, so at 24 wide it
    // starts at 360.
    ASSERT_TRUE(eventually(
        [&] { return close->mapToItem(item("recipient_picker_dialog"), QPointF(0, 0)).x() == 16.0 + 368 - 24; }));
    EXPECT_EQ(close->size(), QSizeF(24, 24));
    const QPointF close_centre = close->mapToScene(QPointF(12, 12));
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, close_centre.toPoint());
    EXPECT_FALSE(window_->get_recipient_picker_open());
    EXPECT_EQ(window_->get_picker_search_text(), "");
    // Opened again to try the second way out, a click on the backdrop to the left of the box.
    // Unlike the lookup, the picker closes on the first click here.
    window_->set_recipient_picker_open(true);
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(100, 400));
    EXPECT_FALSE(window_->get_recipient_picker_open());
}

TEST_F(MainWindowQmlTest, UpAndDownSwitchTabsEvenFromTheSearchField) {
    show_and_activate();
    std::vector<std::string> calls;
    window_->on_previous_tab([&] { calls.push_back("previous"); });
    window_->on_next_tab([&] { calls.push_back("next"); });
    window_->focus_search();
    // A single-line field has no use for Up and Down, so the window can take them as tab keys even
    // while the search has the cursor.
    QTest::keyClick(view_, Qt::Key_Down);
    QTest::keyClick(view_, Qt::Key_Up);
    EXPECT_EQ(calls, (std::vector<std::string>{"next", "previous"}));
}


TEST_F(MainWindowQmlTest, EachLookupFocusRequestMovesTheKeysIntoTheOverlay) {
    show_and_activate();
    QQuickItem* field = item("product_search_input");
    window_->set_lookup_open(true);
    // Opening shows the overlay but leaves the keys where they are; it is the request number that
    // moves them.
    EXPECT_FALSE(field->hasActiveFocus());
    window_->set_lookup_focus_request(1);
    EXPECT_TRUE(field->hasActiveFocus());
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(100, 400));  // the keys back to the lookup's scope
    ASSERT_FALSE(field->hasActiveFocus());
    // A setter given the value it already holds notifies nobody. Whoever wants the focus moved
    // again must therefore send a different number.
    window_->set_lookup_focus_request(1);  // the same value: nothing moves
    EXPECT_FALSE(field->hasActiveFocus());
    window_->set_lookup_focus_request(2);
    EXPECT_TRUE(field->hasActiveFocus());
    // A letter typed there starts no search while the lookup is open.
    int typed = 0;
    window_->on_type_to_search([&](std::string) { ++typed; });
    QTest::keyClick(view_, 'q');
    // The cursor is in the lookup's own field, so the letter is text there and not a key for the
    // window.
    EXPECT_EQ(typed, 0);
}


TEST_F(MainWindowQmlTest, ClosingTheWindowEndsRunWithSuccess) {
    bool was_visible = false;
    // Fires inside the event loop that `run` starts. The window is then the last one visible, so
    // closing it ends that loop with status 0.
    QTimer::singleShot(50, view_, [&] {
        was_visible = view_->isVisible();
        view_->close();
    });
    const auto ran = window_->run();
    EXPECT_TRUE(ran.has_value());
    // Shows that `run` had made the window visible before the close, as the check after it can
    // only see it hidden again.
    EXPECT_TRUE(was_visible);
    EXPECT_FALSE(view_->isVisible());
}

TEST(MainWindowCreate, TheFacadeAndTheRowStateStoreAreUncreatableQmlTypesAndTheKeyActionsHaveNames) {
    testing::qt_app();
    // Declared before the window, so it is destroyed after it; `create` requires the engine to
    // outlive the window.
    QQmlEngine engine;
    auto created = MainWindow::create(engine);
    ASSERT_TRUE(created.has_value()) << created.error();

    QQmlComponent make(&engine);
    // The import is found because `create` has added the module's path to this engine.
    make.setData("import Parvelo.Core\nMainWindow {}\n", QUrl(QStringLiteral("qrc:/make_window.qml")));
    const std::unique_ptr<QObject> made(make.create());
    EXPECT_EQ(made, nullptr);
    // The reason text is checked too. A null object alone could also come from a failed import.
    EXPECT_TRUE(make.errorString().contains(QLatin1String("The program makes the main window")))
        << make.errorString().toStdString();

    QQmlComponent make_store(&engine);
    make_store.setData("import Parvelo.Core\nCardRowStateStore {}\n", QUrl(QStringLiteral("qrc:/make_store.qml")));
    const std::unique_ptr<QObject> made_store(make_store.create());
    EXPECT_EQ(made_store, nullptr);
    EXPECT_TRUE(make_store.errorString().contains(QLatin1String("The window owns the card row state store")))
        << make_store.errorString().toStdString();

    QQmlComponent names(&engine);
    // Reads each name through an int property, which shows that the QML knows the enum by name and
    // that its numbers agree with the C++ values.
    names.setData("import QtQml\nimport Parvelo.Core as Core\n"
                  "QtObject { property int pass_on: Core.KeyAction.PassOn; property int end: Core.KeyAction.End;"
                  " property int typed: Core.KeyAction.TypeToSearch }\n",
                  QUrl(QStringLiteral("qrc:/key_names.qml")));
    const std::unique_ptr<QObject> object(names.create());
    ASSERT_NE(object, nullptr) << names.errorString().toStdString();
    EXPECT_EQ(object->property("pass_on").toInt(), static_cast<int>(KeyAction::PassOn));
    EXPECT_EQ(object->property("end").toInt(), static_cast<int>(KeyAction::End));
    EXPECT_EQ(object->property("typed").toInt(), static_cast<int>(KeyAction::TypeToSearch));
}

TEST(MainWindowCreate, BuildsTheWindowAndABareFacadeHasNothingToRun) {
    testing::qt_app();
    QQmlEngine engine;
    auto created = MainWindow::create(engine);
    ASSERT_TRUE(created.has_value()) << created.error();
    // Made without `create`, so it has no view and `run` returns its error before it starts an
    // event loop.
    MainWindow bare;
    EXPECT_FALSE(bare.run().has_value());  // a facade without a view has nothing to run
}

}  // namespace
}  // namespace parvelo
