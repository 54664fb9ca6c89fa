// Every tile shows and acts on its own card, whatever way the user took
// through the views: the real QML window over the real controller and its
// models, driven by a seeded random walk of clicks, keys, searches, scrolls
// and sync results. After every step, every live tile of every grid is
// checked against the model row behind it, and one tile's "+" is pressed to
// see which card the window's product lookup opens for, and now and then a
// note saved to see which card it is written to.
#include "app/dashboard/testing/dashboard_fixture.h"
#include "app/ui/testing/qml_window_test.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace parvelo {
namespace {

using namespace testing_support;
using testing::find_all;
using testing::find_named;
using testing::Only;

constexpr int walk_steps = 220;

// What a tile shows, read from its drawn texts.
struct ShownTile {
    std::string card_id;
    std::string name;
    std::string status;
    std::string summary;
};

std::string text_under(QQuickItem* root, const char* name) {
    QQuickItem* found = find_named(root, QString::fromLatin1(name));
    return found != nullptr ? found->property("text").toString().toStdString() : std::string("<absent>");
}

// The real window over the controller, the fake client's cards and manual
// timers.
class RealWindowTest : public Dashboard {
protected:
    void SetUp() override {
        Dashboard::SetUp();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        engine_ = std::make_unique<QQmlEngine>();
        auto created = MainWindow::create(*engine_);
        ASSERT_TRUE(created.has_value()) << created.error();
        window_ = std::move(*created);
        view_ = window_->quick_window();
        view_->show();
        view_->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_));
    }
    void TearDown() override {
        Dashboard::TearDown();
        engine_.reset();
    }

    [[nodiscard]] QQuickItem* root() const { return view_->contentItem(); }
    // What a step set off has run: the posts it made (a grid's slice shows
    // a changed source at the next turn of the event loop), then the layout.
    void settle_window() const {
        ASSERT_TRUE(testing::posted_events_have_run());
        ASSERT_TRUE(testing::laid_out(view_)) << "the window's layout never settled";
    }
    [[nodiscard]] QQuickItem* visible(const char* name) const {
        return find_named(root(), QString::fromLatin1(name), Only::visible);
    }
    void click(QQuickItem* target) { testing::click_centre(view_, target); }

    // The world: cards of a few recipients, products, statuses and purposes,
    // more than a screen of them so the grid scrolls and pools its cells.
    static std::vector<CardSnapshot> world(std::mt19937& random) {
        static const std::vector<std::string> names{"Mara Olsen", "Priya Nair", "Lena Kraus", "Pia Holm",
                                                    "Olaf Berg",  "Jon Dahl",   "Ines Roth",  "Tove Lund"};
        static const std::vector<std::string> statuses{"In Transit", "Delivered", "Unfulfilled", "Label Created"};
        static const std::vector<std::string> products{"Lens Kit", "Tripod", "Filter Set", "Strap"};
        static const std::vector<std::string> purposes{"Review", "Gift", "Loan"};
        std::vector<CardSnapshot> cards;
        for (int i = 0; i < 30; ++i) cards.push_back(made_card(i, random, names, statuses, products, purposes));
        return cards;
    }
    static CardSnapshot made_card(int number, std::mt19937& random, const std::vector<std::string>& names,
                                  const std::vector<std::string>& statuses, const std::vector<std::string>& products,
                                  const std::vector<std::string>& purposes) {
        const auto pick = [&](const std::vector<std::string>& from) {
            return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
        };
        std::vector<std::string> shipped{pick(products)};
        if (random() % 3 == 0) shipped.push_back(pick(products));
        std::sort(shipped.begin(), shipped.end());
        shipped.erase(std::unique(shipped.begin(), shipped.end()), shipped.end());
        auto snapshot = card("c" + std::to_string(number), pick(names) + " " + std::to_string(number), pick(statuses),
                             shipped, random() % 2 == 0 ? std::optional<std::string>(pick(purposes)) : std::nullopt);
        return snapshot;
    }

    // ---- The steps ----------------------------------------------------------
    void click_tab(std::mt19937& random) {
        const auto tab = "view_tab_" + std::to_string(random() % 4);
        QQuickItem* target = visible(tab.c_str());
        ASSERT_NE(target, nullptr) << tab;
        click(target);
    }
    void press(Qt::Key key) {
        // The window's keys go to whatever holds them; a field's cursor keeps
        // its own, so the handler takes them first as a user's click would.
        window_->focus_key_handler();
        QTest::keyClick(view_, key);
    }
    void open_group(std::mt19937& random) {
        std::vector<QQuickItem*> tiles = find_all(root(), QStringLiteral("recipient_tile_touch"), Only::visible);
        for (QQuickItem* item : find_all(root(), QStringLiteral("product_tile_body"), Only::visible)) tiles.push_back(item);
        std::erase_if(tiles, [&](QQuickItem* tile) { return !on_screen(tile); });
        if (tiles.empty()) {
            // A grid first: the group is a step away.
            QQuickItem* tab = visible(random() % 2 == 0 ? "view_tab_2" : "view_tab_3");
            ASSERT_NE(tab, nullptr);
            click(tab);
            return;
        }
        click(tiles[random() % tiles.size()]);
    }
    void breadcrumb_back() {
        if (QQuickItem* arrow = visible("breadcrumb_back_button")) click(arrow);
    }
    void type_search(std::mt19937& random) {
        QQuickItem* input = visible("search_input");
        ASSERT_NE(input, nullptr);
        click(input);
        static const std::vector<std::string> fragments{"a", "Ol", "1", "2", "Lens", "Pia", "Tri", "Ho", "zz"};
        testing::type_keys(view_, fragments[random() % fragments.size()]);
    }
    void clear_search() {
        QQuickItem* input = visible("search_input");
        ASSERT_NE(input, nullptr);
        click(input);
        QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view_, Qt::Key_Backspace);
    }
    void click_chip(std::mt19937& random) {
        const auto chips = find_all(root(), QStringLiteral("status_filter_chip_area"), Only::visible);
        if (chips.empty()) return;
        QQuickItem* chip = chips[random() % chips.size()];
        if (on_screen(chip)) click(chip);
    }
    void show_archived() {
        if (QQuickItem* button = visible("archived_results_show_area")) {
            click(button);
        } else {
            window_->raise_show_archived_clicked();
        }
    }
    void sync(std::mt19937& random) {
        auto& cards = client_->cards;
        switch (random() % 4) {
        case 0:
            cards.push_back(made_card(next_card_++, random, {"Nora Vik", "Mara Olsen"}, {"In Transit"}, {"Lens Kit"},
                                      {"Gift"}));
            break;
        case 1:
            if (cards.size() > 4) cards.erase(cards.begin() + static_cast<long>(random() % cards.size()));
            break;
        case 2:
            std::shuffle(cards.begin(), cards.end(), random);
            break;
        default: {
            auto& edited = cards[random() % cards.size()];
            edited.recipient_name = edited.recipient_name + "'";
            edited.shipment_status = random() % 2 == 0 ? "Delivered" : "In Transit";
            edited.product_names = {random() % 2 == 0 ? "Strap" : "Tripod"};
            break;
        }
        }
        on_sync_complete(*context_, cards, connection_status::connected_no_shopify, "shop");
    }
    void scroll(std::mt19937& random) {
        for (const char* name : {"card_grid_flickable", "recipient_grid_scroll", "products_grid"}) {
            QQuickItem* flick = visible(name);
            if (flick == nullptr) continue;
            const qreal range = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height());
            const qreal y = std::uniform_real_distribution<qreal>(0, range)(random);
            flick->setProperty("contentY", flick->property("originY").toReal() + std::floor(y));
        }
    }

    void take_step(std::mt19937& random, std::ostringstream& trail) {
        const auto kind = random() % 12;
        trail << kind << ' ';
        switch (kind) {
        case 0: click_tab(random); break;
        case 1: press(Qt::Key_Up); break;
        case 2: press(Qt::Key_Down); break;
        case 3:
        case 4: open_group(random); break;
        case 5: breadcrumb_back(); break;
        case 6: press(Qt::Key_Escape); break;
        case 7: random() % 2 == 0 ? type_search(random) : clear_search(); break;
        case 8: click_chip(random); break;
        case 9: show_archived(); break;
        case 10: sync(random); break;
        default: scroll(random); break;
        }
    }

    // ---- The checks ---------------------------------------------------------
    [[nodiscard]] bool on_screen(QQuickItem* item) const {
        const QPointF centre = testing::scene_centre(item);
        if (centre.x() < 0 || centre.y() < 0 || centre.x() >= view_->width() || centre.y() >= view_->height()) {
            return false;
        }
        // Inside every clipping ancestor, as a click there would land on it.
        for (QQuickItem* up = item->parentItem(); up != nullptr; up = up->parentItem()) {
            if (!up->clip()) continue;
            const QPointF inside = up->mapFromScene(centre);
            if (!QRectF(0, 0, up->width(), up->height()).contains(inside)) return false;
        }
        return true;
    }

    // The card tiles a user can find (drawn, or in the accessibility tree):
    // every visible one under the grid. Each must sit in the grid's own cell
    // of its row: a cell the grid let go of is culled, not hidden, and a
    // tile left visible in it is found under a card that is not its row's.
    [[nodiscard]] std::vector<QQuickItem*> live_card_tiles() const {
        std::vector<QQuickItem*> tiles;
        QQuickItem* grid = find_named(root(), QStringLiteral("card_grid_flickable"));
        if (grid == nullptr || !grid->isVisible()) return tiles;
        std::vector<QQuickItem*> all;
        testing::collect_all(grid, all);
        for (QQuickItem* item : all) {
            if (!item->objectName().startsWith(QLatin1String("card_row_")) || !item->isVisible()) continue;
            QQuickItem* cell = item->parentItem();
            QQuickItem* live = nullptr;
            QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, live),
                                      Q_ARG(int, cell->property("index").toInt()));
            EXPECT_EQ(live, cell) << where_ << ": " << item->objectName().toStdString()
                                  << " shown in a cell the grid let go of" << dump();
            if (live == cell) tiles.push_back(item);
        }
        return tiles;
    }

    // Every card tile under the grid, for a failure's message.
    [[nodiscard]] std::string dump() const {
        std::ostringstream out;
        QQuickItem* grid = find_named(root(), QStringLiteral("card_grid_flickable"));
        if (grid == nullptr) return "";
        std::vector<QQuickItem*> all;
        testing::collect_all(grid, all);
        for (QQuickItem* item : all) {
            if (!item->inherits("parvelo::CardTileBase")) continue;
            out << "\n  tile " << item->objectName().toStdString() << " vis=" << item->isVisible()
                << " id=" << item->property("card_id").toString().toStdString()
                << " cell index=" << (item->parentItem() ? item->parentItem()->property("index").toInt() : -1)
                << " y=" << testing::scene_centre(item).y();
        }
        return out.str();
    }

    // Every live card tile shows the card of its own model row, in each of
    // its texts.
    void check_card_tiles(const std::string& where) const {
        const auto& rows = window_->get_cards();
        std::vector<std::string> seen;
        for (QQuickItem* tile : live_card_tiles()) {
            const int row = tile->parentItem()->property("index").toInt();
            ASSERT_TRUE(row >= 0 && static_cast<std::size_t>(row) < rows.size()) << where << " row " << row;
            const CardData& card = rows[static_cast<std::size_t>(row)];
            const std::string name = card.is_unassigned ? card.unassigned_customer_name.str() : card.recipient_name.str();
            const ShownTile shown{tile->property("card_id").toString().toStdString(),
                                  text_under(tile, card.is_unassigned ? "customer_name_line" : "recipient_name_line"),
                                  text_under(tile, "status_text"), text_under(tile, "summary_text")};
            ASSERT_EQ(shown.card_id, card.card_id.str()) << where << " row " << row;
            ASSERT_EQ(tile->objectName().toStdString(), "card_row_" + card.card_id.str()) << where;
            ASSERT_EQ(shown.name, name) << where << " row " << row;
            ASSERT_EQ(shown.status, card.shipment_status.str()) << where << " row " << row;
            ASSERT_EQ(shown.summary, card.product_summary.str()) << where << " row " << row;
            ASSERT_EQ(tile->property("card_index").toInt(), row) << where << " " << card.card_id.str();
            seen.push_back(shown.card_id);
        }
        std::sort(seen.begin(), seen.end());
        const auto twice = std::adjacent_find(seen.begin(), seen.end());
        ASSERT_TRUE(twice == seen.end()) << where << ": " << *twice << " shown twice" << dump();
    }

    // Every live recipient and product tile names the tile of its row.
    void check_grid_tiles(const std::string& where) const {
        const auto& recipients = window_->get_recipient_tiles();
        for (QQuickItem* tile : find_all(root(), QStringLiteral("recipient_tile"), Only::visible)) {
            const int row = tile->property("row").toInt();
            const int column = tile->property("column").toInt();
            const std::string name = tile->property("name").toString().toStdString();
            const auto found = std::find_if(recipients.begin(), recipients.end(), [&](const RecipientTileData& data) {
                return data.row == row && data.column == column;
            });
            ASSERT_NE(found, recipients.end()) << where << " recipient tile " << name;
            ASSERT_EQ(found->name, name) << where;
            ASSERT_EQ(text_under(tile, "recipient_tile_title"), name) << where;
        }
        const auto& products = window_->get_products();
        for (QQuickItem* tile : find_all(root(), QStringLiteral("product_tile_body"), Only::visible)) {
            QQuickItem* product_tile = tile->parentItem();
            const int index = product_tile->property("tile_index").toInt();
            ASSERT_TRUE(index >= 0 && static_cast<std::size_t>(index) < products.size()) << where;
            ASSERT_EQ(text_under(product_tile, "product_tile_name"), products[static_cast<std::size_t>(index)].name)
                << where;
        }
    }

    // The "+" of one tile on screen opens the product lookup for the card the
    // tile shows.
    void check_an_action(std::mt19937& random, const std::string& where) {
        auto tiles = live_card_tiles();
        std::erase_if(tiles, [&](QQuickItem* tile) {
            QQuickItem* plus = find_named(tile, QStringLiteral("add_product_touch_area"));
            return plus == nullptr || !plus->isVisible() || !on_screen(plus);
        });
        if (tiles.empty() || window_->dialog_open()) return;
        QQuickItem* tile = tiles[random() % tiles.size()];
        const std::string card_id = tile->property("card_id").toString().toStdString();
        click(find_named(tile, QStringLiteral("add_product_touch_area")));
        ASSERT_TRUE(window_->get_lookup_open()) << where << " + of " << card_id;
        ASSERT_EQ(window_->get_lookup_card_id(), card_id) << where;
        window_->lookup_overlay_closed();
        ASSERT_FALSE(window_->get_lookup_open()) << where;
        if (random() % 3 == 0) check_a_note(tiles[random() % tiles.size()], where);
    }

    // A note saved on a tile is written to the card the tile shows.
    void check_a_note(QQuickItem* tile, const std::string& where) {
        const std::string card_id = tile->property("card_id").toString().toStdString();
        QQuickItem* note_line = find_named(tile, QStringLiteral("note_touch_area"));
        if (note_line == nullptr || !on_screen(note_line)) return;
        click(note_line);
        settle_window();
        QQuickItem* save = find_named(tile, QStringLiteral("save_touch_area"));
        ASSERT_NE(save, nullptr) << where << " note of " << card_id;
        if (!on_screen(save)) {
            // The editor reaches below the grid's edge: no click saves there.
            ASSERT_TRUE(QMetaObject::invokeMethod(tile, "cancel_note"));
            return;
        }
        testing::type_keys(view_, " ok");
        const auto writes = client_->note_writes.size();
        click(save);
        ASSERT_TRUE(jobs_settled()) << where;
        ASSERT_EQ(client_->note_writes.size(), writes + 1) << where << " note of " << card_id;
        ASSERT_EQ(client_->note_writes.back().card_id, card_id) << where;
        window_->focus_key_handler();
    }

    std::unique_ptr<QQmlEngine> engine_;
    QQuickWindow* view_ = nullptr;
    int next_card_ = 100;
    std::string where_;
};

class TileIdentityWalk : public RealWindowTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(TileIdentityWalk, EveryTileShowsAndActsOnItsOwnCard) {
    const unsigned seed = GetParam();
    std::mt19937 random(seed);
    client_->cards = world(random);
    start();
    std::ostringstream trail;
    for (int step = 0; step < walk_steps; ++step) {
        quietly([&] {
            take_step(random, trail);
            // The window's timers run out between a user's steps: a toast
            // hides again, over the tiles it would cover.
            timers_.fire_all();
            settle_window();
        });
        const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step) +
                                  ", steps taken: " + trail.str();
        where_ = where;
        check_card_tiles(where);
        check_grid_tiles(where);
        quietly([&] { check_an_action(random, where); });
        if (HasFatalFailure()) return;
    }
}

// A few seeds in every run; PARVELO_TILE_WALK_SEED runs one more, as a
// failure printed it.
std::vector<unsigned> walk_seeds() {
    std::vector<unsigned> seeds{1, 2, 3, 4};
    if (const char* extra = std::getenv("PARVELO_TILE_WALK_SEED")) seeds.push_back(static_cast<unsigned>(std::strtoul(extra, nullptr, 10)));
    return seeds;
}

INSTANTIATE_TEST_SUITE_P(Seeds, TileIdentityWalk, ::testing::ValuesIn(walk_seeds()));

// The tiles of the "Status Updated" tab read the same after a group opened
// and left, by its tile and "←" or Escape, on the products' and on the
// recipients' grid: each card on one tile, in the same order.
TEST_F(RealWindowTest, TheCardGridReadsTheSameAfterAGroupAndBack) {
    client_->cards = {card("mara", "Mara Olsen", "In Transit", {"Lens Kit"}),
                      card("priya", "Priya Nair", "Delivered", {"Tripod"}),
                      card("jb", "jbrandt-dev", "In Transit", {"Lens Kit", "Strap"}),
                      card("lena", "Lena Kraus", "Unfulfilled", {"Strap"}),
                      card("pia", "Pia Holm", "In Transit", {"Lens Kit"}),
                      card("olaf", "Olaf Berg", "Delivered", {"Tripod"})};
    start();
    const auto shown = [&] {
        settle_window();
        std::vector<std::pair<int, std::string>> tiles;
        for (QQuickItem* tile : live_card_tiles()) {
            tiles.emplace_back(tile->parentItem()->property("index").toInt(), text_under(tile, "recipient_name_line"));
        }
        std::sort(tiles.begin(), tiles.end());
        return tiles;
    };
    const auto first = shown();
    ASSERT_EQ(first.size(), 6U);
    struct Case {
        const char* tab;
        const char* tile;
        bool escape;
    };
    const std::vector<Case> cases{{"view_tab_3", "product_tile_body", false},
                                  {"view_tab_3", "product_tile_body", true},
                                  {"view_tab_2", "recipient_tile_touch", false},
                                  {"view_tab_2", "recipient_tile_touch", true}};
    for (const auto& c : cases) {
        quietly([&] {
            click(visible(c.tab));
            settle_window();
            QQuickItem* group = visible(c.tile);
            ASSERT_NE(group, nullptr) << c.tab;
            click(group);
            settle_window();
            ASSERT_TRUE(window_->get_group_cards_view()) << c.tab;
            if (c.escape) {
                press(Qt::Key_Escape);
            } else {
                click(visible("breadcrumb_back_button"));
            }
            settle_window();
            ASSERT_FALSE(window_->get_group_cards_view()) << c.tab;
            click(visible("view_tab_0"));
        });
        EXPECT_EQ(shown(), first) << c.tab << (c.escape ? " and Escape" : " and the arrow");
    }
}

// A search over a list scrolled to its end shows its first results, from
// the top, however it was started, and the list a cleared search gives back
// stands at its top too.
TEST_F(RealWindowTest, ASearchOverAScrolledListShowsItsFirstResults) {
    for (int i = 0; i < 64; ++i) client_->cards.push_back(card("l" + std::to_string(i), "Long " + std::to_string(i), "In Transit"));
    start();
    QQuickItem* grid = find_named(root(), QStringLiteral("card_grid_flickable"));
    ASSERT_NE(grid, nullptr);
    const auto scrolled_to_end = [&] {
        window_->focus_key_handler();
        QTest::keyClick(view_, Qt::Key_End);
        settle_window();
        ASSERT_GT(grid->property("contentY").toReal(), 0);
    };
    const auto at_top = [&](const char* how) {
        settle_window();
        EXPECT_EQ(grid->property("contentY").toReal(), grid->property("originY").toReal()) << how;
        // The first result's tile is drawn at the top of the grid.
        const std::string first = "card_row_" + window_->get_cards()[0].card_id.str();
        QQuickItem* tile = find_named(root(), QString::fromStdString(first), Only::visible);
        ASSERT_NE(tile, nullptr) << how << " " << first << dump();
        const qreal top = tile->mapToItem(grid, QPointF(0, 0)).y();
        EXPECT_TRUE(top >= 0 && top < grid->property("cellHeight").toReal()) << how << " at " << top;
    };
    quietly([&] {
        scrolled_to_end();
        click(visible("search_input"));
        testing::type_keys(view_, "Long 5");
        EXPECT_EQ(window_->get_result_count(), 11);
        at_top("typed into the box");

        scrolled_to_end();
        click(visible("search_input"));
        QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view_, Qt::Key_Backspace);
        EXPECT_EQ(window_->get_result_count(), 64);
        at_top("cleared in the box");

        scrolled_to_end();
        testing::type_keys(view_, "5");  // to the window: the first letter starts a search
        EXPECT_EQ(window_->get_search_text(), "5");
        at_top("typed to the window");

        scrolled_to_end();
        QTest::keyClick(view_, Qt::Key_Escape);
        EXPECT_EQ(window_->get_search_text(), "");
        at_top("cleared with Escape");
    });
}

// The archived-results band lies over the lower edge of the list: scrolled to
// its end, the list's last row of tiles stands clear above the band's text
// and "Show", so neither is drawn over a tile's note or badge.
TEST_F(RealWindowTest, ScrolledToTheEndTheLastTilesStandAboveTheArchivedResultsBand) {
    for (int i = 0; i < 64; ++i) client_->cards.push_back(card("l" + std::to_string(i), "Long " + std::to_string(i), "In Transit"));
    client_->cards.push_back(card("r0", "Back Again", "Returned"));
    start();
    ASSERT_GE(window_->get_archived_hidden_count(), 1) << "the returned card is not archived";
    QQuickItem* grid = find_named(root(), QStringLiteral("card_grid_flickable"));
    ASSERT_NE(grid, nullptr);
    quietly([&] {
        window_->focus_key_handler();
        QTest::keyClick(view_, Qt::Key_End);
        settle_window();
    });
    QQuickItem* band_text = visible("archived_results_count");
    ASSERT_NE(band_text, nullptr);
    const qreal band_top = band_text->mapToScene(QPointF(0, 0)).y();
    const auto& rows = window_->get_cards();
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = rows.size() - 1 - (rows.size() - 1) % 3; i < rows.size(); ++i) {
        const std::string name = "card_row_" + rows[i].card_id.str();
        QQuickItem* tile = find_named(root(), QString::fromStdString(name), Only::visible);
        ASSERT_NE(tile, nullptr) << name << dump();
        const qreal tile_bottom = tile->mapToScene(QPointF(0, tile->height())).y();
        EXPECT_LE(tile_bottom, band_top) << name << " ends at " << tile_bottom << ", the band's text starts at "
                                         << band_top;
    }
}

}  // namespace
}  // namespace parvelo
