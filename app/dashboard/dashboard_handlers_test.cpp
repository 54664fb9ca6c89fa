// Start-up and sync results: the first fill, the receiver and the rules every handler keeps.
#include "app/dashboard/testing/dashboard_fixture.h"

#include "app/dashboard/card_list.h"

#include "app/sync/card_snapshots.h"
#include "service/db/sqlite_store.h"

#include <QEventLoop>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <thread>

namespace parvelo {
namespace {

using namespace testing_support;

TEST_F(Dashboard, StartUpArchivesReturnedAndPendingCardsAndKeysTheFileByCardId) {
    fs::create_directories(archive_path_.parent_path());
    std::ofstream(archive_path_) << R"({"b": ["ToBeArchived", 1, false, false]})";
    client_->cards = {card("a", "ann", "Returned"), card("b", "bob", "Delivered"), card("c", "cy", "Unfulfilled")};
    start();
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c"}));
    EXPECT_EQ(window_->get_archived_hidden_count(), 2);
    EXPECT_EQ(window_->get_result_count(), 1);
    const auto reloaded = ArchiveStore::load(archive_path_);
    EXPECT_EQ(reloaded.archive_state_of("a"), ArchiveState::Archived);
    EXPECT_EQ(reloaded.archive_state_of("b"), ArchiveState::Archived);
    EXPECT_EQ(reloaded.archive_state_of("c"), ArchiveState::Active);
    // six status chips and "Show archived"
    ASSERT_EQ(window_->get_status_filters().size(), 7U);
    EXPECT_NE(log_.find("[apply_filters] mode=ByStatusUpdated all_cards=3"), std::string::npos) << log_;
}

TEST_F(Dashboard, SyncResultReplacesTheCardsAndKeepsEachCardOnce) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    std::vector<CardSnapshot> next{card("b", "bob", "Returned"), card("a", "ann", "In Transit"),
                                   card("c", "ann", "In Transit")};
    const auto log = quietly([&] { on_sync_complete(*context_, next, connection_status::connected_no_shopify, "shop"); });
    EXPECT_NE(log.find("[on_sync_complete] snapshots=3 new_cards=3 existing_w_cards=1"), std::string::npos) << log;
    EXPECT_NE(log.find("[on_sync_cards_updated] reading w.get_cards() count=3"), std::string::npos) << log;
    std::size_t passes = 0;  // one filter pass per sync result, with or without a catalogue
    for (auto at = log.find("[apply_filters] mode="); at != std::string::npos; at = log.find("[apply_filters] mode=", at + 1)) {
        ++passes;
    }
    EXPECT_EQ(passes, 1U) << log;
    EXPECT_EQ(window_->get_connection_status(), 4);
    EXPECT_EQ(context_->card_list.all_cards.size(), 3U);
    EXPECT_EQ(shown_ids().size(), 3U);  // "b" is only pending, still shown
    EXPECT_EQ(window_->get_cards()[static_cast<std::size_t>(row_of("b"))].archive_state, 1);
    const auto empty_log = quietly([&] { on_sync_complete(*context_, {}, connection_status::disconnected, "shop"); });
    EXPECT_TRUE(window_->get_cards().empty());
    EXPECT_EQ(window_->get_status_filters().size(), 7U);
    EXPECT_EQ(window_->get_connection_status(), 3);
}

// Each card is held once: the rows the window shows are the card list's own
// records, and a sync result keeps the record of every card it left as it
// was, so the model sees those rows unchanged without looking inside them.
TEST_F(Dashboard, TheWindowShowsTheCardListsOwnRecordsAndASyncKeepsTheUnchangedOnes) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "In Transit")};
    start();
    const auto record_of = [&](const std::string& id) {
        for (const auto& ref : context_->card_list.all_cards.rows().refs()) {
            if (ref->card_id == id) return ref;
        }
        return CardRef{};
    };
    const auto shown = [&](const std::string& id) { return &window_->get_cards()[static_cast<std::size_t>(row_of(id))]; };
    const CardRef a = record_of("a");
    const CardRef b = record_of("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(shown("a"), a.get());
    EXPECT_EQ(shown("b"), b.get());

    quietly([&] {
        on_sync_complete(*context_, {card("a", "ann", "Delivered"), card("b", "bob", "Delivered")},
                         connection_status::connected_no_shopify, "shop");
    });
    EXPECT_EQ(record_of("a"), a);
    EXPECT_NE(record_of("b"), b);
    EXPECT_EQ(shown("a"), a.get());
    EXPECT_EQ(shown("b"), record_of("b").get());
    EXPECT_EQ(window_->get_cards()[static_cast<std::size_t>(row_of("b"))].shipment_status, "Delivered");
}

// A filter pass skips comparing the rows only while neither the cards nor
// the card model changed since the last pass; any change reaches the model.
TEST_F(Dashboard, AFilterPassShowsEveryChangeOfTheCardsOrTheModel) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "In Transit")};
    start();
    const auto pass = [&] { quietly([&] { apply_filters(*context_); }); };

    const auto before = window_->cards_revision();
    pass();
    EXPECT_EQ(window_->cards_revision(), before);  // nothing changed: the model is left alone

    const auto a = static_cast<std::size_t>(row_of("a"));
    (void)context_->card_list.all_cards.update(a == 0 ? 0 : 1, [](CardData& row) { row.note = "by index"; });
    pass();
    EXPECT_EQ(window_->get_cards()[a].note, "by index");

    for (std::size_t i = 0; i < context_->card_list.all_cards.size(); ++i) {
        (void)context_->card_list.all_cards.update(i, [](CardData& row) { row.note = "in a loop"; });
    }
    pass();
    EXPECT_EQ(window_->get_cards()[a].note, "in a loop");

    auto changed = window_->get_cards()[a];
    changed.note = "written into the model";
    window_->set_cards_row(a, changed);
    pass();
    EXPECT_EQ(window_->get_cards()[a].note, "in a loop");  // the cards win again

    context_->card_list.all_cards = std::vector<CardData>{};
    pass();
    EXPECT_TRUE(window_->get_cards().empty());
}

// Building the filter chips only reads the cards: the next pass may still
// skip comparing every row with the model.
TEST_F(Dashboard, FilterChipsReadTheCardsWithoutMovingTheirRevision) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "In Transit")};
    start();
    const auto revision = context_->card_list.all_cards.revision();
    rebuild_status_chips(*context_);
    EXPECT_EQ(context_->card_list.all_cards.revision(), revision);
}

TEST_F(Dashboard, ReceiverDeliversAPassPostedFromAnotherThreadOnTheUiThread) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    const auto receiver = make_sync_result_receiver(context_);
    auto snapshot = card("b", "bob", "Delivered");
    snapshot.shopify_order_id = "1001";
    std::thread sync_thread([&] {
        receiver.post_to_ui([receiver, snapshot] { receiver.on_sync_complete(std::vector<CardSnapshot>{snapshot}, connection_status::connected); });
    });
    sync_thread.join();
    EXPECT_EQ(window_->get_connection_status(), 0);  // nothing runs before the event loop does
    const auto log = quietly([] { QCoreApplication::processEvents(); });
    EXPECT_EQ(window_->get_connection_status(), 2);
    ASSERT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    // the slug comes from the configuration the context holds when the result arrives
    EXPECT_EQ(window_->get_cards()[0].shopify_order_url, "https://admin.shopify.com/store/shop/orders/1001");
}

TEST_F(Dashboard, FixtureDatabaseShowsItsCardsPerTab) {
    auto opened = SqliteStore::open(dir_ / "parvelo.db");
    ASSERT_TRUE(opened) << opened.error().debug_text();
    auto store = *opened;
    Recipient alice;
    alice.recipient_id = "alice";
    alice.purpose = "Research";
    alice.purpose_color = "#00ff00";
    alice.product_names = "Headset,Kit";
    Recipient bob;
    bob.recipient_id = "bob";
    ASSERT_TRUE(store->upsert_recipient(alice));
    ASSERT_TRUE(store->upsert_recipient(bob));
    Card alice_card;
    alice_card.card_id = "alice";
    alice_card.recipient_id = "alice";
    alice_card.recipient_name = "alice";
    alice_card.shipment_status = "In Transit";
    alice_card.shipment_status_date = "2024-05-03";
    alice_card.product_names = {"Headset"};
    alice_card.product_refs_json = R"([{"product_id":"p-1","serial_id":null}])";
    alice_card.last_updated_at = 1'734'100'000;
    Card bob_card;
    bob_card.card_id = "bob";
    bob_card.recipient_id = "bob";
    bob_card.recipient_name = "bob";
    bob_card.shipment_status = "Returned";
    bob_card.product_names = {"KIT"};
    ASSERT_TRUE(store->save_card(alice_card));
    ASSERT_TRUE(store->save_card(bob_card));
    ASSERT_TRUE(store->upsert_product({"p-1", "Headset", std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_TRUE(store->upsert_product({"p-2", "kit", std::string("https://img/kit.png"), std::nullopt, std::nullopt}));
    client_->cards = snapshots_from_store(*store->load_cards(), *store->list_recipients());

    context_ = make_dashboard_context(*window_, client_, store, AppConfig{"shop", "", "node", {}, {}, {}}, archive_path_);
    context_->start_timer = timers_.starter();
    context_->toast_timer = timers_.toast_timer();
    quietly([&] { initial_fill(*context_); });
    register_dashboard_handlers(*window_, context_);

    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"alice"}));  // bob's returned card starts archived
    const auto& row = window_->get_cards()[0];
    EXPECT_EQ(row.purpose, "Research");
    EXPECT_EQ(row.purpose_color, (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(row.products_on_hand, (std::vector<std::string>{"Headset", "Kit"}));
    EXPECT_EQ(row.shipment_label, "Shipped");
    ASSERT_EQ(window_->get_status_filters().size(), 8U);
    EXPECT_EQ(window_->get_status_filters()[7].label, "Research");

    quietly([&] { window_->raise_search_changed("P-1"); });  // a product id finds its card
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"alice"}));
    quietly([&] { window_->raise_search_changed(""); });

    quietly([&] { window_->raise_tab_clicked(3); });  // the catalogue fills the products grid
    const auto& tiles = window_->get_products();
    ASSERT_EQ(tiles.size(), 2U);
    EXPECT_EQ(tiles[0].name, "Headset");
    EXPECT_EQ(tiles[0].product_id, "p-1");
    EXPECT_EQ(tiles[0].card_count, 1);
    EXPECT_EQ(tiles[1].name, "kit");
    EXPECT_EQ(tiles[1].card_count, 1);  // bob's "KIT", ASCII case folded
    EXPECT_EQ(tiles[1].image_url, "https://img/kit.png");

    quietly([&] { window_->raise_tab_clicked(2); });
    ASSERT_EQ(window_->get_recipient_tiles().size(), 1U);
    quietly([&] { window_->raise_show_archived_clicked(); });
    ASSERT_EQ(window_->get_recipient_tiles().size(), 2U);
    EXPECT_EQ(window_->get_recipient_tiles()[1].name, "bob");
    EXPECT_TRUE(window_->get_recipient_tiles()[1].archived);
}

// With no product stored, the grid shows the cards' own product names, each
// with the number of cards that opening it lists.
TEST_F(Dashboard, ProductNameTilesCountTheCardsTheyOpen) {
    client_->cards = {card("a", "ann", "Delivered", {"Kit", "Lens"}), card("b", "ben", "In Transit", {"Kit"})};
    start();
    quietly([&] { window_->raise_tab_clicked(3); });
    const auto& tiles = window_->get_products();
    ASSERT_EQ(tiles.size(), 2U);
    EXPECT_EQ(tiles[0].name, "Kit");
    EXPECT_EQ(tiles[0].card_count, 2);
    EXPECT_EQ(tiles[1].name, "Lens");
    EXPECT_EQ(tiles[1].card_count, 1);

    quietly([&] { window_->raise_group_tile_clicked("Kit"); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Dashboard, HandlersDoNothingOnceTheWindowIsGone) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    window_.reset();
    quietly([&] { handle_archive_card_clicked(*context_, 0); });
    quietly([&] { handle_tab_clicked(*context_, 7); });
    EXPECT_EQ(context_->state.current_tab, ViewMode::ByProductShipped);  // the state changes first
    EXPECT_EQ(context_->state.archive.archive_state_of("a"), ArchiveState::Active);
    show_status_toast(context_->window, "x", {}, context_->toast_timer);
    EXPECT_TRUE(timers_.pending.empty());
}

TEST_F(Dashboard, EveryToastRestartsTheOneHideTimer) {
    client_->cards = {};
    start();
    show_status_toast(context_->window, "first", {}, context_->toast_timer);
    show_status_toast(context_->window, "Archived ann. Undo?", {.has_undo = true, .is_error = true},
                      context_->toast_timer);
    ASSERT_EQ(timers_.pending.size(), 1U);  // the first toast's hide is gone
    EXPECT_EQ(timers_.pending[0].delay, milliseconds(5000));
    EXPECT_TRUE(window_->get_toast_visible());
    EXPECT_TRUE(window_->get_toast_has_undo());
    timers_.fire_all();  // the later toast's own countdown hides it, Undo and all
    EXPECT_FALSE(window_->get_toast_visible());
    EXPECT_FALSE(window_->get_toast_has_undo());
    EXPECT_EQ(window_->get_toast_text(), "Archived ann. Undo?");
    EXPECT_TRUE(window_->get_toast_is_error());
}

TEST_F(Dashboard, ADirectToastOverAnUndoToastTakesItsHideOver) {
    struct Case {
        const char* name;
        std::optional<bool> has_undo;
        bool undo_while_shown;
    };
    const std::vector<Case> cases = {
        {"Undo left as it is", std::nullopt, true},
        {"Undo written false", false, false},
    };
    for (const auto& c : cases) {
        client_->cards = {};
        start();
        show_status_toast(context_->window, "Archived ann. Undo?", {.has_undo = true}, context_->toast_timer);
        show_direct_toast(context_->window, "Search cleared", {.has_undo = c.has_undo}, milliseconds(1500),
                          context_->toast_timer);
        EXPECT_EQ(window_->get_toast_has_undo(), c.undo_while_shown) << c.name;
        ASSERT_EQ(timers_.pending.size(), 1U) << c.name;
        EXPECT_EQ(timers_.pending[0].delay, milliseconds(1500)) << c.name;
        timers_.fire_all();
        EXPECT_FALSE(window_->get_toast_visible()) << c.name;
        // No Undo stays offered once its toast is gone.
        EXPECT_FALSE(window_->get_toast_has_undo()) << c.name;
    }
}

// The real window with the event loop's timer: a plain toast with a short
// hide, then an Undo toast; the first hide's moment passes and the Undo stays.
TEST(StatusToastWindow, AnEarlierCountdownNeverHidesALaterUndoToast) {
    QQmlEngine engine;
    auto created = MainWindow::create(engine);
    ASSERT_TRUE(created.has_value()) << created.error();
    const std::unique_ptr<MainWindow> window = std::move(*created);
    const TimerStarter toast_timer = event_loop_toast_timer();
    show_direct_toast(window->weak_handle(), "Copied to clipboard", {.has_undo = false}, milliseconds(40), toast_timer);
    show_status_toast(window->weak_handle(), "Archived ann. Undo?", {.has_undo = true}, toast_timer);
    // Started after the first hide and due later, so it fires after it would have.
    QEventLoop past_first_hide;
    QTimer::singleShot(milliseconds(120), &past_first_hide, &QEventLoop::quit);
    past_first_hide.exec();
    EXPECT_TRUE(window->get_toast_visible());
    EXPECT_TRUE(window->get_toast_has_undo());
    EXPECT_NE(window->quick_window()->findChild<QQuickItem*>("undo_button"), nullptr);
}

TEST_F(Dashboard, ReplacingTheClientReplacesClientStoreAndConfigurationTogether) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    const auto before = context_->current_client();
    EXPECT_EQ(before->client, client_);
    EXPECT_EQ(context_->store_slug(), "shop");

    auto next = std::make_shared<FakeClient>();
    context_->replace_current_client({next, nullptr, AppConfig{"other-shop", "", "node", {}, {}, {}}});
    // A snapshot taken before keeps the client it was taken with.
    EXPECT_EQ(before->client, client_);
    ASSERT_TRUE(before->config);
    EXPECT_EQ(before->config->shopify_store_slug, "shop");
    const auto after = context_->current_client();
    EXPECT_EQ(after->client, next);
    EXPECT_EQ(after->store, nullptr);
    EXPECT_EQ(context_->store_slug(), "other-shop");
    // Handlers reach the new client from their next run on.
    quietly([&] { window_->raise_refresh_all(); });
    EXPECT_EQ(next->resync_requests, 1);
    EXPECT_EQ(client_->resync_requests, 0);

    context_->replace_current_client({});
    EXPECT_EQ(context_->current_client()->client, nullptr);
    EXPECT_EQ(context_->store_slug(), "");
    quietly([&] { window_->raise_refresh_all(); });  // offline: nothing to wake, no failure shown
    EXPECT_FALSE(window_->get_toast_visible());
    EXPECT_EQ(next->resync_requests, 1);
}

}  // namespace
}  // namespace parvelo
