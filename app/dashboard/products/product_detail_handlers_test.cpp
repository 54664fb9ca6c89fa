// The products screen's handlers: the product tile opens its panel, a unit
// narrows the group by its exact serial, the links open https pages only,
// the image upload against the fake gh, and the grid at the first fill.
#include "app/dashboard/card_rows.h"
#include "app/dashboard/testing/products_fixture.h"

#include <functional>

namespace parvelo {
namespace {

using namespace testing_support;

// The id doubles as the recipient, and each card names "Widget" whatever its references say. A
// card can so sit in the Widget group while its reference points to another product or holds no
// serial.
CardSnapshot card_with_refs(std::string id, std::vector<ProductRef> refs) {
    auto snapshot = card(id, id, "Unfulfilled", {"Widget"});
    snapshot.product_refs = std::move(refs);
    return snapshot;
}

class ProductDetail : public ProductsDashboard {
protected:
    // The tab is raised before the tile because one tile signal serves the grouped tabs: the same
    // key opens the product panel on tab 3 and selects a recipient's group on tab 2.
    void click_tile(const std::string& key, int tab = 3) {
        quietly([&] {
            window_->raise_tab_clicked(tab);
            window_->raise_group_tile_clicked(key);
        });
    }
};

TEST_F(ProductDetail, FirstFillShowsTheCatalogueWithCardCounts) {
    // The second card writes the product in lower case and still counts, so the Widget tile must
    // reach 2 cards.
    client_->cards = {card("a", "ann", "Unfulfilled", {"Widget"}), card("b", "bob", "Unfulfilled", {"widget"})};
    // Gizmo goes in first but under the later id, so finding it at index 0 shows the tiles ordered
    // by name and not by id.
    add_product("p2", "Gizmo", std::nullopt, "https://example.com/g.jpg");
    add_product("p1", "Widget");
    start_with_store();
    const auto& tiles = window_->get_products();
    ASSERT_EQ(tiles.size(), 2U);
    EXPECT_EQ(tiles[0].name, "Gizmo");
    EXPECT_EQ(tiles[0].image_url, "https://example.com/g.jpg");
    EXPECT_EQ(tiles[0].card_count, 0);
    EXPECT_EQ(tiles[1].product_id, "p1");
    EXPECT_EQ(tiles[1].card_count, 2);
}

// Counting the cards of each tile only reads them: the next filter pass may
// still skip comparing every row with the model.
TEST_F(ProductDetail, CountingTheCardsOfEachTileLeavesTheirRevisionAlone) {
    client_->cards = {card("a", "ann", "Unfulfilled", {"Widget"})};
    add_product("p1", "Widget");
    start_with_store();
    // Read only after the start, since the first fill itself may change the rows and move the
    // revision.
    const auto revision = context_->card_list.all_cards.revision();
    quietly([&] { refresh_products_grid(*context_, true); });
    EXPECT_EQ(context_->card_list.all_cards.revision(), revision);
    ASSERT_EQ(window_->get_products().size(), 1U);
    // The count is checked as well, because an unchanged revision would prove nothing if the
    // refresh had skipped the counting.
    EXPECT_EQ(window_->get_products()[0].card_count, 1);
}

TEST_F(ProductDetail, TileOpensTheStoredProductWhoseTrimmedNameMatches) {
    add_product("p1", "Widget", 40, std::nullopt, "https://shop.example/products/1");
    add_product("p2", "Éclair", std::nullopt, "https://example.com/e.jpg");
    // The units go in out of order, so the sorted list expected below cannot come from the order
    // of insertion.
    add_unit("p1", "WID-002", "Assigned");
    add_unit("p1", "WID-001");
    start_with_store();

    // The key differs from the stored name by two leading blanks, one trailing blank and its
    // letter case: trimmed and compared without ASCII case, "  wIDGET " is "Widget".
    click_tile("  wIDGET ");
    EXPECT_TRUE(window_->get_product_detail_open());
    EXPECT_FALSE(window_->get_grid_view());
    EXPECT_EQ(window_->get_product_detail_id(), "p1");
    EXPECT_EQ(window_->get_product_detail_name(), "Widget");
    EXPECT_FALSE(window_->get_product_detail_has_image());
    EXPECT_EQ(window_->get_product_detail_shopify_url(), "https://shop.example/products/1");
    EXPECT_EQ(window_->get_product_detail_issue_ref(), "Kestrova/ulvane-outgoing#40");
    EXPECT_EQ(unit_serials(), (std::vector<std::string>{"WID-001", "WID-002"}));

    // A non-ASCII letter differing in case is another name: the panel stays as it was.
    click_tile("éclair");
    EXPECT_EQ(window_->get_product_detail_id(), "p1");
    click_tile("Éclair");
    EXPECT_EQ(window_->get_product_detail_id(), "p2");
    EXPECT_TRUE(window_->get_product_detail_has_image());
    EXPECT_EQ(window_->get_product_detail_image().source, "https://example.com/e.jpg");
    // This product has no issue number, so the reference must be emptied; a panel that wrote only
    // the values a product has would still show the number 40 of the product before.
    EXPECT_EQ(window_->get_product_detail_issue_ref(), "");
    EXPECT_TRUE(unit_serials().empty());
}

TEST_F(ProductDetail, AnEmptyStoredImageAddressShowsThePlaceholder) {
    // An empty string is a present optional, unlike the nullopt of other tests, so a check for
    // mere presence would report an image here.
    add_product("p1", "Widget", std::nullopt, "");
    start_with_store();
    click_tile("Widget");
    ASSERT_TRUE(window_->get_product_detail_open());
    EXPECT_FALSE(window_->get_product_detail_has_image());
}

TEST_F(ProductDetail, RecipientTileSelectsItsGroupAndLeavesThePanelAlone) {
    // The recipient bears the name of a stored product, so the key alone fits both. Only the tab
    // that is showing can decide that no panel opens.
    client_->cards = {card("a", "Widget", "Unfulfilled")};
    add_product("p1", "Widget");
    start_with_store();
    click_tile("Widget", 2);
    EXPECT_FALSE(window_->get_product_detail_open());
    EXPECT_TRUE(window_->get_group_cards_view());
}

TEST_F(ProductDetail, UnitSelectionNarrowsTheWholeGroupByTheExactSerial) {
    // Each card but the first fails in its own way: b's serial merely starts with the one asked
    // for, c has no serial, and d has the right serial under product p9. A prefix match or a
    // serial compared without its product would let one of them in.
    client_->cards = {card_with_refs("a", {{"p1", "WID-001"}}), card_with_refs("b", {{"p1", "WID-0011"}}),
                      card_with_refs("c", {{"p1", std::nullopt}}), card_with_refs("d", {{"p9", "WID-001"}})};
    add_product("p1", "Widget");
    start_with_store();
    click_tile("Widget");
    // All four cards are in the group, even d, which refers to another product: the group goes by
    // the product name on the card.
    ASSERT_EQ(shown_ids().size(), 4U);

    quietly([&] { window_->raise_show_product_cards("p1", "WID-001"); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(window_->get_result_count(), 1);
    // B's serial is searched in the whole group, not among A's cards.
    quietly([&] { window_->raise_show_product_cards("p1", "WID-0011"); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    // Serials are compared with their letter case, unlike the product names behind the tiles, so
    // the lower-case form finds no card.
    quietly([&] { window_->raise_show_product_cards("p1", "wid-0011"); });
    EXPECT_TRUE(shown_ids().empty());
    // An empty serial lifts the narrowing instead of looking for cards without one: all four come
    // back, not just c.
    quietly([&] { window_->raise_show_product_cards("p1", ""); });
    EXPECT_EQ(shown_ids().size(), 4U);
    EXPECT_EQ(window_->get_result_count(), 4);
}

TEST_F(ProductDetail, AUnitsNarrowingOutlivesEveryFilterPassWhileItIsSelected) {
    client_->cards = {card_with_refs("a", {{"p1", "WID-001"}}), card_with_refs("b", {{"p1", "WID-002"}}),
                      card_with_refs("c", {{"p1", std::nullopt}})};
    add_product("p1", "Widget");
    add_unit("p1", "WID-001");
    add_unit("p1", "WID-002");
    start_with_store();
    click_tile("Widget");
    // The selection is put on the window before the signal is raised, so that the sync below can
    // be checked to keep both the selected key and the narrowed list.
    window_->set_selected_group_index(0);
    window_->set_selected_group_key("WID-001");
    quietly([&] { window_->raise_show_product_cards("p1", "WID-001"); });
    ASSERT_EQ(shown_ids(), (std::vector<std::string>{"a"}));

    // A sync result, a search and a status chip each filter the cards again.
    quietly([&] { on_sync_complete(*context_, client_->cards, connection_status::connected, "shop"); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(window_->get_result_count(), 1);
    EXPECT_EQ(window_->get_selected_group_key(), "WID-001");
    // Card a matches this search, so the list must stay the same; the search is then emptied so
    // that it cannot be what narrows the later passes.
    quietly([&] { window_->raise_search_changed("a"); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    quietly([&] { window_->raise_search_changed(""); });

    // The back arrow drops the unit first; the next pass shows the whole group.
    quietly([&] { window_->raise_breadcrumb_back(); });
    EXPECT_EQ(window_->get_selected_group_key(), "");
    EXPECT_TRUE(window_->get_product_detail_open());
    // The arrow has cleared the unit, and this pass reads that: a, b and c are shown again, c
    // included although it has no serial.
    quietly([&] { on_sync_complete(*context_, client_->cards, connection_status::connected, "shop"); });
    EXPECT_EQ(shown_ids().size(), 3U);
}

// The panel belongs to the product's group: every way out of the group
// closes it with its unit, and every way back to the grid draws the
// catalogue's tiles.
TEST_F(ProductDetail, ThePanelClosesWithItsGroupAndEveryWayBackDrawsTheSameTiles) {
    // Card z names a Gizmo that is not in the catalogue. It must not add a tile, which is why one
    // tile is expected on the grid further down.
    client_->cards = {card_with_refs("a", {{"p1", "WID-001"}}), card("z", "zed", "Unfulfilled", {"Gizmo"})};
    add_product("p1", "Widget", 40, "https://example.com/w.jpg");
    add_unit("p1", "WID-001");
    start_with_store();
    struct Way {
        std::string name;
        std::function<void()> leave;
        bool on_grid;  // back on the product grid afterwards
    };
    // Each way starts from an open panel with a unit selected. Changing tabs leaves the group
    // open, so coming back shows its cards. Escape leaves for the grid at once, while the back
    // arrow needs two presses: the first drops the unit, the second closes the group.
    const std::vector<Way> ways = {
        {"another tab and back", [&] { window_->raise_tab_clicked(0); window_->raise_tab_clicked(3); }, false},
        {"the next tab and back", [&] { window_->raise_next_tab(); window_->raise_previous_tab(); }, false},
        {"Escape", [&] { window_->raise_escape_pressed(); }, true},
        {"the back arrow twice", [&] { window_->raise_breadcrumb_back(); window_->raise_breadcrumb_back(); }, true},
    };
    // Filled by the first way that ends on the grid, which is Escape, and compared when the back
    // arrow gets there. The two tab ways leave the loop body earlier and never touch it.
    std::optional<std::vector<ProductTileData>> back_arrow_tiles;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        click_tile("Widget");
        window_->set_selected_group_index(0);
        window_->set_selected_group_key("WID-001");
        quietly([&] { window_->raise_show_product_cards("p1", "WID-001"); });
        ASSERT_TRUE(window_->get_product_detail_open());
        // The list gives up 330 of its 1128 to the open panel, leaving 798. Asserting the narrow
        // width first makes the check for 1128 after the way out mean something.
        ASSERT_EQ(window_->get_card_list_width(), 798);
        monotonic_ += seconds(5);  // no double press
        quietly(way.leave);
        EXPECT_FALSE(window_->get_product_detail_open());
        EXPECT_EQ(window_->get_card_list_width(), 1128);
        EXPECT_EQ(window_->get_selected_group_key(), "");
        EXPECT_EQ(window_->get_selected_group_index(), -1);
        EXPECT_EQ(window_->get_grid_view(), way.on_grid);
        // The selected unit lives in the tab's state as well as on the window. Both have to be
        // cleared, or a later filter pass could narrow the group by a unit that no longer shows as
        // selected.
        EXPECT_FALSE(context_->state.tabs[3].selected_unit);
        if (!way.on_grid) {
            // The group is still open, with every card of the product.
            EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
            continue;
        }
        // Taken as a copy, not a reference: Escape below draws the grid again, and a reference
        // into the window would compare the new tiles with themselves.
        const auto tiles = window_->get_products();
        ASSERT_EQ(tiles.size(), 1U);
        EXPECT_EQ(tiles[0].image_url, "https://example.com/w.jpg");
        EXPECT_EQ(tiles[0].card_count, 1);
        if (back_arrow_tiles) {
            EXPECT_EQ(tiles, *back_arrow_tiles);
        }
        back_arrow_tiles = tiles;
        // Escape at the grid itself draws the same tiles again.
        monotonic_ += seconds(5);
        quietly([&] { window_->raise_escape_pressed(); });
        EXPECT_EQ(window_->get_products(), tiles);
        quietly([&] { window_->raise_tab_clicked(3); });
    }
}

TEST_F(ProductDetail, LinksOpenHttpsPagesOnly) {
    struct Case {
        std::optional<std::int64_t> issue;
        std::optional<std::string> shopify;
        std::vector<std::string> opened;
        std::string toast;  // empty: none
    };
    const std::vector<Case> cases = {
        {40, "https://shop.example/admin/products/7",
         {"https://github.com/Kestrova/ulvane-outgoing/issues/40", "https://shop.example/admin/products/7"}, ""},
        {std::nullopt, std::nullopt, {}, ""},
        {std::nullopt, "javascript:alert(1)", {}, std::string(refused_link_text)},
        {std::nullopt, "http://shop.example/products/7", {}, std::string(refused_link_text)},
        {std::nullopt, "file:///etc/passwd", {}, std::string(refused_link_text)},
        {std::nullopt, "https://", {}, std::string(refused_link_text)},
        {std::nullopt, "ftp://shop.example/x", {}, std::string(refused_link_text)},
    };
    start_with_store();
    for (const auto& c : cases) {
        // The product is stored after the start and again for each case under the same id, so the
        // handlers must read it from the store when the link is pressed.
        add_product("p1", "Widget", c.issue, std::nullopt, c.shopify);
        opener_->opened.clear();
        window_->set_toast_visible(false);
        window_->set_toast_text("");
        const auto log = quietly([&] {
            // The issue is raised before the page, and the expected addresses are compared in that
            // order.
            window_->raise_open_product_issue("p1");
            window_->raise_open_product_page("p1");
        });
        EXPECT_EQ(opener_->opened, c.opened) << c.shopify.value_or("(none)");
        EXPECT_EQ(window_->get_toast_visible(), !c.toast.empty()) << c.shopify.value_or("(none)");
        EXPECT_EQ(window_->get_toast_text(), c.toast) << c.shopify.value_or("(none)");
        if (!c.toast.empty()) {
            EXPECT_TRUE(window_->get_toast_is_error());
            EXPECT_NE(log.find("not an https address, not opened"), std::string::npos) << log;
        }
    }
    // An https page no program on the computer opens says so too.
    add_product("p1", "Widget", std::nullopt, std::nullopt, "https://shop.example/admin/products/7");
    // Makes the opener fail for each https address. The address itself passes the check, so the
    // toast must be the one for an unopened link, not the one for a refused link.
    opener_->failing_schemes.insert("https");
    window_->set_toast_visible(false);
    quietly([&] { window_->raise_open_product_page("p1"); });
    EXPECT_TRUE(window_->get_toast_visible());
    EXPECT_EQ(window_->get_toast_text(), unopened_link_text);
    EXPECT_TRUE(window_->get_toast_is_error());
    opener_->failing_schemes.clear();
    opener_->opened.clear();
    // An id with no stored product opens nothing.
    quietly([&] { window_->raise_open_product_issue("missing"); });
    EXPECT_TRUE(opener_->opened.empty());
}

TEST_F(ProductDetail, ArchiveProductOnlyLogs) {
    add_product("p1", "Widget");
    start_with_store();
    const auto log = quietly([&] { window_->raise_archive_product("p1"); });
    // The log is compared whole, so a second line would fail the test; the product must still be
    // stored afterwards.
    EXPECT_EQ(log, "[product] Archive requested for product_id=p1 (not yet implemented)\n");
    EXPECT_EQ(store_->list_products()->size(), 1U);
}

class ProductImage : public ProductDetail {
protected:
    void SetUp() override {
        // The base class goes first, since the picked file is written into the folder it prepares.
        // The file's content need not be a real picture for these tests.
        ProductDetail::SetUp();
        chosen_file_ = dir_ / "picked.png";
        std::ofstream(*chosen_file_, std::ios::binary) << "PNGDATA";
    }
    // Answers the gh calls of one upload: the branch exists, the file is there with the sha "old",
    // the PUT ends with the given exit code, and the issue can be edited. Only the PUT varies, so
    // a failure comes after the look-ups have worked.
    nlohmann::json branch_rules(int upload_exit) {
        return nlohmann::json::array({
            {{"has_substring", {"git/ref/heads/product-images"}}, {"stdout", "{}"}},
            {{"has_substring", {"contents/images/p1.jpg?ref=product-images"}}, {"stdout", R"({"sha":"old"})"}},
            {{"has", {"PUT"}}, {"exit", upload_exit}, {"stdout", R"({"content":{"sha":"new"}})"},
             {"stderr", upload_exit == 0 ? "" : "HTTP 502"}},
            {{"prefix", {"issue", "edit"}}, {"stdout", ""}},
        });
    }
};

TEST_F(ProductImage, UploadStoresTheAddressRewritesTheIssueAndShowsThePicture) {
    add_product("p1", "Widget", 40, std::nullopt, "https://shop.example/products/1");
    start_with_store();
    click_tile("Widget");
    gh_.set_rules(branch_rules(0));
    // The file in the branch is named after the product's id, so the picked "picked.png" of
    // product p1 ends up as images/p1.jpg.
    const std::string url = "https://raw.githubusercontent.com/Kestrova/ulvane-outgoing/product-images/images/p1.jpg";

    quietly([&] { window_->raise_upload_product_image_clicked("p1"); });
    // The upload does not finish within the click, so the test waits for the panel's picture
    // before it looks at the store, the grid and the calls.
    quietly([&] { ASSERT_TRUE(settle([&] { return window_->get_product_detail_has_image(); })); });

    EXPECT_EQ(chooser_openings_, 1);
    EXPECT_EQ(window_->get_product_detail_image().source, url);
    EXPECT_EQ((*store_->get_product("p1"))->image_url, url);
    ASSERT_EQ(window_->get_products().size(), 1U);
    EXPECT_EQ(window_->get_products()[0].image_url, url);
    const auto calls = gh_.calls();
    // The calls come in a fixed order: branch, existing file, PUT, issue edit. The indexes 2 and 3
    // below rely on it.
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_NE(calls[2].body->find(R"("sha":"old")"), std::string::npos);  // the existing file is replaced
    EXPECT_EQ(gh_testing::normalized_args(calls[3].args),
              (std::vector<std::string>{"issue", "edit", "40", "--repo", "Kestrova/ulvane-outgoing", "--body-file",
                                        "<file:par-velo-issue-body.txt>"}));
    // The body is written whole, not patched, so the shop address stored with the product has to
    // appear in it again beside the new image address.
    EXPECT_EQ(calls[3].body, "```json\n"
                             "{\n"
                             "  \"image_url\": \"" + url + "\",\n"
                             "  \"product_id\": \"p1\",\n"
                             "  \"schema_version\": 1,\n"
                             "  \"shopify_product_url\": \"https://shop.example/products/1\"\n"
                             "}\n"
                             "```");
}

TEST_F(ProductImage, AFailedUploadIsAnErrorToastAndACancelDoesNothing) {
    add_product("p1", "Widget", 40);
    start_with_store();
    gh_.set_rules(branch_rules(1));
    quietly([&] { window_->raise_upload_product_image_clicked("p1"); });
    quietly([&] { ASSERT_TRUE(settle([&] { return window_->get_toast_visible(); })); });
    EXPECT_EQ(window_->get_toast_text(), image_upload_failed_text);
    EXPECT_TRUE(window_->get_toast_is_error());
    // The address is stored only after a successful PUT; after the failure the product still has
    // none.
    EXPECT_FALSE((*store_->get_product("p1"))->image_url);

    gh_.clear_calls();
    // With no chosen file the chooser counts as cancelled. It is still opened, which makes two
    // openings in all, but the cleared call list must stay empty.
    chosen_file_.reset();
    quietly([&] { window_->raise_upload_product_image_clicked("p1"); });
    EXPECT_EQ(chooser_openings_, 2);
    EXPECT_TRUE(gh_.calls().empty());
}

}  // namespace
}  // namespace parvelo
