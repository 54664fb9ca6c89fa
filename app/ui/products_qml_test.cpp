// The products screen in the real QML window: the grid's geometry and texts,
// the detail panel's sections by its properties, the unit list's selection
// and entry keys, and what assistive technology is told.
#include <QAccessible>
#include <QColor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/testing/qml_window_test.h"

namespace parvelo {
namespace {

using testing::eventually;

ProductTileData tile(std::string name, int count = 0, std::string image_url = {}, bool archived = false) {
    ProductTileData row;
    row.name = std::move(name);
    // The id is built from `row.name` because `name` has already been moved from. It differs from
    // the name, so a test can see which of the two a callback carries.
    row.product_id = "id-" + row.name;
    row.card_count = count;
    row.image_url = std::move(image_url);
    row.archived = archived;
    return row;
}

// Names follow the index, so tile 2001 must read "Product 2001". That lets a test check that a
// tile shows the row belonging to its place.
std::vector<ProductTileData> tiles(int count) {
    std::vector<ProductTileData> rows;
    for (int i = 0; i < count; ++i) rows.push_back(tile("Product " + std::to_string(i)));
    return rows;
}

// Fixture for the grid and the detail panel. Unlike a recording fixture it installs no handlers;
// each test sets those it needs and keeps the results in its own variables.
class ProductsQml : public testing::QmlWindowTest {
protected:
    ProductsQml() : QmlWindowTest(testing::Only::visible) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QmlWindowTest::SetUp());
        show_and_activate();
    }

    // Settles before the click so it lands where the item finally lies, and again afterwards so
    // checks see its effect. Declaring `click` here hides the base's overloads, hence the version
    // by name just below.
    void click(QQuickItem* target) {
        settle();
        ASSERT_NO_FATAL_FAILURE(QmlWindowTest::click(target));
        settle();
    }
    void click(const char* name) {
        // This settling comes before the lookup, so an item that pending changes are about to
        // create can already be found by name.
        settle();
        click(item(name));
    }

    // The grid view must be on and the recipient grid off for the products to show. Events are
    // then processed so that the tiles exist when the caller looks for them.
    void show_products_view(std::vector<ProductTileData> rows) {
        window_->set_grid_view(true);
        window_->set_recipient_grid_view(false);
        window_->set_products(std::move(rows));
        QCoreApplication::processEvents();
    }
    // Leaves the grid and opens the panel in the group cards view for product "p1", the id that
    // callbacks are expected to carry. The closing assertion ends only this helper, not the test.
    void show_panel() {
        window_->set_grid_view(false);
        window_->set_group_cards_view(true);
        window_->set_product_detail_id("p1");
        window_->set_product_detail_name("Widget");
        window_->set_product_detail_open(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(present("product_detail_panel"));
    }
    [[nodiscard]] QPointF in_grid(QQuickItem* target) const {
        // Positions are taken within the grid's content item, which moves with scrolling. A tile
        // therefore reports the same place however far the grid is scrolled.
        auto* content = item("products_grid")->property("contentItem").value<QQuickItem*>();
        return target->mapToItem(content, QPointF(0, 0));
    }
};

// A grid of thousands of products makes the tiles of the rows near the view
// only, each still placed by its place in the whole list.
TEST_F(ProductsQml, TheGridMakesTheTilesNearItsViewOnly) {
    show_products_view(tiles(4000));
    // The row count is a real division: (4000 + 3) / 4 = 1000.75 rows of 92 plus 12 gives 92081.
    EXPECT_DOUBLE_EQ(item("products_grid")->property("contentHeight").toDouble(), (4000.0 + 3) / 4 * 92 + 12);
    // Tile 27 ends the seventh row, which starts at 6 × 92 + 12 = 564 and so still begins inside
    // the grid's height of 584.
    ASSERT_TRUE(eventually([&] { return item("product_tile_0") != nullptr && item("product_tile_27") != nullptr; }));
    // Asks for each of the 4000 names in turn, since a tile that has not been made is simply not
    // found. This counts real items rather than trusting a figure from the grid.
    const auto made = [this] {
        std::size_t count = 0;
        for (int i = 0; i < 4000; ++i) count += item(QStringLiteral("product_tile_%1").arg(i)) != nullptr ? 1 : 0;
        return count;
    };
    // Seven rows reach into the view, so 14 rows allow as many again for tiles prepared just
    // outside it. The bound stays the same after the jump, which shows that scrolling does not
    // pile tiles up.
    EXPECT_LE(made(), 14U * 4);
    // Jumps straight to row 500, whose first tile is 500 × 4 = 2000. Tile 0 must be gone
    // afterwards, not merely out of sight.
    item("products_grid")->setProperty("contentY", 500 * 92.0);
    ASSERT_TRUE(eventually([&] { return item("product_tile_2000") != nullptr && item("product_tile_2027") != nullptr; }));
    EXPECT_EQ(item("product_tile_0"), nullptr);
    // Tile 2001 is in the second column: one step of 279 past the margin of 12, and 500 rows of 92
    // down plus the same margin.
    EXPECT_EQ(in_grid(item("product_tile_2001")), QPointF(12 + 279, 500 * 92 + 12));
    // The name is searched for within the one tile, because other tiles hold a child with the same
    // name.
    EXPECT_EQ(testing::find_named(item("product_tile_2001"), QStringLiteral("product_tile_name"))->property("text").toString(),
              "Product 2001");
    EXPECT_LE(made(), 14U * 4);
}

TEST_F(ProductsQml, GridPlacesFourColumnsAndSizesItsContentByRealDivision) {
    struct Case {
        int count;
        double content_height;
    };
    // The height is (count + 3) / 4 × 92 + 12 without rounding down. One tile gives 104, four give
    // 1.75 × 92 + 12 = 173, and even none leaves 0.75 × 92 + 12 = 81.
    for (const Case c : {Case{0, 81}, Case{1, 104}, Case{4, 173}, Case{5, 196}, Case{6, 219}, Case{8, 265},
                         Case{21, 564}, Case{22, 587}}) {
        show_products_view(tiles(c.count));
        EXPECT_DOUBLE_EQ(item("products_grid")->property("contentHeight").toDouble(), c.content_height) << c.count;
        EXPECT_EQ(present("no_products_state"), c.count == 0) << c.count;
    }
    struct Place {
        int index;
        QPointF at;
    };
    // Uses the 22 tiles left by the last case above. Columns step by 267 + 12 = 279 and rows by 80
    // + 12 = 92, so tile 3 is at 3 × 279 + 12 = 849 and tile 4 starts the second row at 104.
    for (const Place p : {Place{0, {12, 12}}, Place{3, {849, 12}}, Place{4, {12, 104}}, Place{8, {12, 196}}}) {
        QQuickItem* t = item(QStringLiteral("product_tile_%1").arg(p.index));
        ASSERT_NE(t, nullptr) << p.index;
        EXPECT_EQ(in_grid(t), p.at) << p.index;
        EXPECT_EQ(t->width(), 267);
        EXPECT_EQ(t->height(), 80);
    }
    EXPECT_EQ(item("product_tile_texts")->width(), 195);
    EXPECT_EQ(item("products_grid")->height(), 584);
    // The button stands 6 below the grid, whose height is 584.
    EXPECT_EQ(item("add_product_button")->mapToItem(item("products_view"), QPointF(0, 0)), QPointF(12, 590));

    // Turning the group view on takes 32 from the grid, from 584 to 552. The new size is read only
    // after events have been processed.
    window_->set_group_cards_view(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(item("products_view")->height(), 596);
    EXPECT_EQ(item("products_grid")->height(), 552);
}

TEST_F(ProductsQml, EmptyStateSitsAtTheTopOfTheGrid) {
    show_products_view({});
    // A half is exact in binary floating point, so plain equality is enough for this fractional
    // position.
    EXPECT_EQ(item("no_products_state_slot")->y(), 0.5);
    EXPECT_EQ(text_of("no_products_title"), "No products yet");
    EXPECT_EQ(text_of("no_products_hint"), "Add your first product to start tracking inventory.");
}

TEST_F(ProductsQml, TileTextsImageCellAndDimming) {
    struct Case {
        ProductTileData row;
        QString count_text;
        bool placeholder;
    };
    // Only a count of 1 takes the singular, and 1500 is written without a separator. An image URL
    // of one space still counts as an image, because the tile does not trim it. The archived row
    // is the only one to be dimmed.
    const std::vector<Case> cases = {
        {tile("One", 1), "1 recipient", true},
        {tile("None", 0), "0 recipients", true},
        {tile("Two", 2, " "), "2 recipients", false},
        {tile("Many", 1500, "https://example.com/a.jpg", true), "1500 recipients", false},
    };
    for (const auto& c : cases) {
        // One row at a time keeps the names unambiguous: with a single tile, "product_tile_count"
        // can only be that tile's label.
        show_products_view({c.row});
        EXPECT_EQ(text_of("product_tile_count"), c.count_text);
        EXPECT_EQ(text_of("product_tile_name"), QString::fromStdString(c.row.name));
        EXPECT_EQ(present("product_tile_image_placeholder"), c.placeholder) << c.row.name;
        EXPECT_EQ(present("product_tile_image_box"), !c.placeholder) << c.row.name;
        EXPECT_EQ(item("product_tile_0")->opacity(), c.row.archived ? 0.5 : 1.0);
    }
}

TEST_F(ProductsQml, TileAndButtonRaiseTheirCallbacks) {
    std::vector<std::string> keys;
    int add_clicks = 0;
    // The key handed over is the tile's name, outer spaces included, and not the product id that
    // `tile` builds from it.
    window_->on_group_tile_clicked([&](std::string key) { keys.push_back(key); });
    window_->on_open_add_product([&] { ++add_clicks; });
    show_products_view({tile(" Widget "), tile("Gizmo")});
    click("product_tile_0");
    click("add_product_button");
    EXPECT_EQ(keys, (std::vector<std::string>{" Widget "}));  // exactly as the row holds it
    EXPECT_EQ(add_clicks, 1);
}

TEST_F(ProductsQml, PanelSectionsFollowItsProperties) {
    show_panel();
    struct Case {
        bool has_image;
        std::string shopify;
        std::string issue;
        std::string selected;
    };
    // One case has everything off and the other everything on, so each pair of items is seen both
    // ways. The page URL of one space counts as set, just as it does for a tile's image.
    for (const Case& c : {Case{false, "", "", ""}, Case{true, " ", "Kestrova/ulvane-outgoing#40", "WID-001"}}) {
        window_->set_product_detail_has_image(c.has_image);
        window_->set_product_detail_shopify_url(c.shopify);
        window_->set_product_detail_issue_ref(c.issue);
        window_->set_selected_group_key(c.selected);
        QCoreApplication::processEvents();
        EXPECT_EQ(present("product_detail_image"), c.has_image);
        EXPECT_EQ(present("product_image_placeholder"), !c.has_image);
        EXPECT_EQ(present("view_product_page_link"), !c.shopify.empty());
        EXPECT_EQ(present("not_linked_label"), c.shopify.empty());
        EXPECT_EQ(present("product_issue_link"), !c.issue.empty());
        EXPECT_EQ(present("not_synced_label"), c.issue.empty());
        EXPECT_EQ(present("selected_unit_badge"), !c.selected.empty());
        EXPECT_EQ(present("selected_unit_serial_label"), !c.selected.empty());
    }
    // These texts are read after the loop and so depend on the second case being the last one
    // applied.
    EXPECT_EQ(text_of("product_issue_text"), "Kestrova/ulvane-outgoing#40");
    EXPECT_EQ(text_of("selected_unit_serial_label"), "WID-001");
    EXPECT_EQ(item("selected_unit_badge")->position(), QPointF(42, 42));
    EXPECT_EQ(text_of("product_detail_title"), "Widget");
}

TEST_F(ProductsQml, PanelGeometryFollowsTheGroupView) {
    show_panel();
    // Group view costs the panel 32 of height, and both the scroll area and the archive button
    // follow: 528 against 560, and 536 against 568. The button keeps 8 below the scroll area
    // either way, while the panel's place and width do not change.
    for (const bool group : {true, false}) {
        window_->set_group_cards_view(group);
        settle();
        QQuickItem* panel = item("product_detail_panel");
        EXPECT_EQ(panel->mapToItem(item("view_area"), QPointF(0, 0)), QPointF(802, 6));
        EXPECT_EQ(panel->width(), 320);
        EXPECT_EQ(panel->height(), group ? 584 : 616);
        EXPECT_EQ(item("product_detail_scroll")->height(), group ? 528 : 560);
        EXPECT_EQ(item("archive_product_button")->y(), group ? 536 : 568);
    }
}

TEST_F(ProductsQml, APanelNameThatCannotWrapWidensTheContentToScrollSideways) {
    show_panel();
    QQuickItem* panel = item("product_detail_panel");
    QQuickItem* scroll = item("product_detail_scroll");
    QQuickItem* title = item("product_detail_title");
    EXPECT_EQ(panel->property("content_width").toInt(), 320);
    // Forty W's without a break make one word that cannot wrap. The exact width depends on the
    // font, so the test asks only for more than 320.
    window_->set_product_detail_name("Ultra " + std::string(40, 'W'));
    ASSERT_TRUE(eventually([&] { return panel->property("content_width").toInt() > 320; }));
    const int content_width = panel->property("content_width").toInt();
    // The scroll area picks up the new width in its own time, so it is polled until the two agree.
    ASSERT_TRUE(eventually([&] { return scroll->property("contentWidth").toInt() == content_width; }));
    // The word fits its column: nothing of it is cut off at the panel's edge.
    ASSERT_TRUE(eventually([&] { return title->property("contentWidth").toReal() <= title->width(); }));
    // Only the content grows. The panel and its visible scroll area stay at 320, and that
    // difference is what allows sideways scrolling.
    EXPECT_EQ(panel->width(), 320);
    EXPECT_EQ(scroll->width(), 320);
    // Words that wrap need no more than the panel.
    window_->set_product_detail_name("A name of many short words that wrap over several lines");
    // The width must also shrink back, so the panel cannot simply remember the widest name it has
    // shown.
    ASSERT_TRUE(eventually([&] { return panel->property("content_width").toInt() == 320; }));
}

TEST_F(ProductsQml, LinksAndArchiveRaiseWithTheProductId) {
    // One list for all four handlers, each with its own word in front, so a click that reaches the
    // wrong handler or comes out of order is visible.
    std::vector<std::string> raised;
    window_->on_open_product_page([&](std::string id) { raised.push_back("page " + id); });
    window_->on_open_product_issue([&](std::string id) { raised.push_back("issue " + id); });
    window_->on_archive_product([&](std::string id) { raised.push_back("archive " + id); });
    window_->on_upload_product_image_clicked([&](std::string id) { raised.push_back("image " + id); });
    show_panel();
    // Both links need a value before they are shown, and so before they can be clicked. The
    // picture button needs no image: none is set here and it still raises its callback.
    window_->set_product_detail_shopify_url("https://shop.example/p");
    window_->set_product_detail_issue_ref("Kestrova/ulvane-outgoing#40");
    QCoreApplication::processEvents();
    click("view_product_page_area");
    click("product_issue_area");
    click("archive_product_area");
    click("product_picture_button");
    EXPECT_EQ(raised, (std::vector<std::string>{"page p1", "issue p1", "archive p1", "image p1"}));
}

TEST_F(ProductsQml, UnitRowClicksSelectAndDeselect) {
    std::vector<std::pair<std::string, std::string>> shown;
    window_->on_show_product_cards([&](std::string id, std::string serial) { shown.emplace_back(id, serial); });
    show_panel();
    // A unit is given as recipient, serial and state. When it has a recipient the row joins state
    // and name, as in "Assigned - ann".
    window_->set_product_detail_units({{"", "WID-001", "Created"}, {"ann", "WID-002", "Assigned"}});
    QCoreApplication::processEvents();
    EXPECT_FALSE(present("no_units_state"));
    EXPECT_EQ(item("serial_unit_row_1")->findChild<QQuickItem*>("serial_unit_state")->property("text").toString(),
              "Assigned - ann");

    click("serial_unit_row_0");
    EXPECT_EQ(window_->get_selected_group_index(), 0);
    EXPECT_EQ(window_->get_selected_group_key(), "WID-001");
    EXPECT_TRUE(present("serial_unit_selection_bar"));
    EXPECT_EQ(item("serial_unit_row_0")->property("color").value<QColor>(), QColor("#2a3050"));
    click("serial_unit_row_1");
    EXPECT_EQ(window_->get_selected_group_key(), "WID-002");
    // A second click on the selected row clears the selection. The index goes back to -1, and the
    // callback is raised once more without a serial, which tells the listener to drop the filter
    // by unit.
    click("serial_unit_row_1");
    EXPECT_EQ(window_->get_selected_group_index(), -1);
    EXPECT_EQ(window_->get_selected_group_key(), "");
    EXPECT_FALSE(present("serial_unit_selection_bar"));
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                         {"p1", "WID-001"}, {"p1", "WID-002"}, {"p1", ""}}));
}

TEST_F(ProductsQml, HoverHighlightsTilesAndUnselectedUnitRowsOnly) {
    // Finds the item only after settling, then moves the pointer to its centre and settles again
    // so the hover colour is in place when it is checked.
    const auto hover = [&](const char* name) {
        settle();
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name;
        QTest::mouseMove(view_, testing::scene_centre(target).toPoint());
        settle();
    };
    show_products_view({tile("Widget")});
    hover("product_tile_0");
    QQuickItem* body = item("product_tile_body");
    EXPECT_EQ(body->property("color").value<QColor>(), QColor("#2d3348"));
    EXPECT_EQ(body->property("border").value<QObject*>()->property("width").toInt(), 1);

    show_panel();
    window_->set_product_detail_units({{"", "WID-001", "Created"}, {"", "WID-002", "Created"}});
    // The selection is an index and a serial held separately, so a test that sets it from code has
    // to set both to agree.
    window_->set_selected_group_index(0);
    window_->set_selected_group_key("WID-001");
    hover("serial_unit_row_1");
    EXPECT_EQ(item("serial_unit_row_1")->property("color").value<QColor>(), QColor("#2d3348"));
    // The selected row keeps its selection colour under the pointer. Hovering the other row first
    // also lets the last check show that its highlight is gone once the pointer leaves.
    hover("serial_unit_row_0");
    EXPECT_EQ(item("serial_unit_row_0")->property("color").value<QColor>(), QColor("#2a3050"));
    EXPECT_EQ(item("serial_unit_row_1")->property("color").value<QColor>().alpha(), 0);
}

TEST_F(ProductsQml, NewUnitRowKeys) {
    std::vector<std::pair<std::string, std::string>> added;
    window_->on_add_unit_to_product([&](std::string id, std::string serial) { added.emplace_back(id, serial); });
    show_panel();
    EXPECT_TRUE(present("no_units_state"));

    click("add_unit_button_area");
    ASSERT_TRUE(present("add_serial_unit_row"));
    EXPECT_FALSE(present("no_units_state"));
    EXPECT_TRUE(present("serial_number_placeholder"));
    // The entry row is clicked so that its input has the keyboard before anything is typed.
    click("add_serial_unit_row");
    type("SN-9 ");
    EXPECT_FALSE(present("serial_number_placeholder"));
    QTest::keyClick(view_, Qt::Key_Return);
    // The serial arrives with its trailing space, so the row does no trimming before raising the
    // callback.
    EXPECT_EQ(added, (std::vector<std::pair<std::string, std::string>>{{"p1", "SN-9 "}}));
    EXPECT_FALSE(present("add_serial_unit_row"));
    // The window marks the creation as pending by itself on Return, since this test's handler only
    // records. The flag is what blocks a second unit until the first is settled.
    EXPECT_TRUE(window_->get_unit_creation_pending());

    // While the unit is on its way "+" is dimmed and does nothing.
    EXPECT_EQ(item("add_unit_button")->opacity(), 0.4);
    click("add_unit_button_area");
    EXPECT_FALSE(present("add_serial_unit_row"));

    // The test clears the flag itself, in place of whatever would report that the unit was made,
    // and "+" works again.
    window_->set_unit_creation_pending(false);
    QCoreApplication::processEvents();
    click("add_unit_button_area");
    ASSERT_TRUE(present("add_serial_unit_row"));
    EXPECT_TRUE(present("serial_number_placeholder"));  // "+" empties the input
    click("add_serial_unit_row");
    type("X");
    QTest::keyClick(view_, Qt::Key_Escape);
    EXPECT_FALSE(present("add_serial_unit_row"));
    // Escape drops the typed "X": still one unit recorded, the one from Return. The no-units state
    // comes back because the recording handler never put a unit in the list.
    EXPECT_EQ(added.size(), 1U);
    EXPECT_TRUE(present("no_units_state"));
}

TEST_F(ProductsQml, TextsInputAndPictureAreExposedToAssistiveTechnology) {
    show_products_view({tile("Widget", 3)});
    struct Expect {
        const char* name;
        QAccessible::Role role;
        QString label;
    };
    // Looks the item up anew on each call, so it serves for the grid and later for the panel. The
    // null checks leave the lambda early but let the remaining checks run.
    const auto check = [&](const Expect& e) {
        QQuickItem* found = item(e.name);
        ASSERT_NE(found, nullptr) << e.name;
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(found);
        ASSERT_NE(a11y, nullptr) << e.name;
        EXPECT_EQ(a11y->role(), e.role) << e.name;
        EXPECT_EQ(a11y->text(QAccessible::Name), e.label) << e.name;
    };
    check({"product_tile_name", QAccessible::StaticText, "Widget"});
    check({"product_tile_count", QAccessible::StaticText, "3 recipients"});
    check({"product_tile_placeholder_text", QAccessible::StaticText, "?"});
    check({"add_product_button_text", QAccessible::StaticText, "Add Product"});

    show_panel();
    // With an image set, the picture itself is shown in place of the placeholder, and the role
    // check below needs it to exist. The page link is left unset so that "Not linked" appears.
    window_->set_product_detail_has_image(true);
    window_->set_product_detail_issue_ref("Kestrova/ulvane-outgoing#40");
    window_->set_product_detail_units({{"", "WID-001", "Created"}});
    QCoreApplication::processEvents();
    check({"product_detail_title", QAccessible::StaticText, "Widget"});
    check({"not_linked_label", QAccessible::StaticText, "Not linked"});
    check({"product_issue_text", QAccessible::StaticText, "Kestrova/ulvane-outgoing#40"});
    check({"serial_unit_serial", QAccessible::StaticText, "WID-001"});
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(item("product_detail_image"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);

    // The input exists only while the entry row is open, so "+" is pressed before its accessible
    // role and state are read.
    click("add_unit_button_area");
    QQuickItem* input = item("serial_unit_input");
    ASSERT_NE(input, nullptr);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(input);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_FALSE(field->state().readOnly);
    EXPECT_FALSE(field->state().disabled);
}

}  // namespace
}  // namespace parvelo
