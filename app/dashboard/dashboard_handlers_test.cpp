// The dashboard handlers driven through the MainWindow facade (offscreen, no view).
#include "app/dashboard/dashboard_handlers.h"

#include "app/dashboard/card_list.h"
#include "app/dashboard/status_toast.h"
#include "app/dashboard/sync_results.h"
#include "app/sync/card_snapshots.h"
#include "app/ui/main_window.h"
#include "service/db/sqlite_store.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace parvelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "dashboard_handlers_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};

[[maybe_unused]] auto* const qt_environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

/** The data client as the handlers see it: fixed cards, scripted request results. */
class FakeClient : public DataClient {
public:
    std::vector<CardSnapshot> cards;
    std::expected<void, std::string> sync_result;
    int sync_requests = 0;
    int resync_requests = 0;

    std::vector<CardSnapshot> list_cards() const override { return cards; }
    std::expected<void, std::string> request_sync() override {
        ++sync_requests;
        return sync_result;
    }
    std::expected<void, std::string> request_resync() override {
        ++resync_requests;
        return sync_result;
    }
    std::expected<std::string, std::string> create_item(const std::string&, const std::string&,
                                                        const std::optional<std::string>&,
                                                        const std::optional<std::string>&) override {
        return std::unexpected("not used");
    }
    std::expected<void, std::string> deactivate_item(const std::string&) override { return {}; }
    std::expected<void, std::string> update_item_field(const std::string&, const std::string&) override { return {}; }
    std::expected<void, std::string> add_note(const std::string&, const std::string&) override { return {}; }
    std::vector<CatalogItem> search_items(const std::string&) const override { return {}; }
    std::optional<RecipientDetail> recipient_detail(const std::string&) const override { return std::nullopt; }
};

/** Timers fired by the test, in the order they were started. */
struct ManualTimers {
    struct Pending {
        QPointer<MainWindow> window;
        milliseconds delay;
        std::function<void(MainWindow&)> work;
    };
    std::vector<Pending> pending;

    TimerStarter starter() {
        return [this](QPointer<MainWindow> window, milliseconds delay, std::function<void(MainWindow&)> work) {
            pending.push_back({window, delay, std::move(work)});
        };
    }
    void fire_all() {
        auto due = std::exchange(pending, {});
        for (auto& timer : due) {
            if (timer.window) timer.work(*timer.window);
        }
    }
};

CardSnapshot card(std::string id, std::string name, std::string status, std::vector<std::string> products = {},
                  std::optional<std::string> purpose = std::nullopt) {
    CardSnapshot snapshot;
    snapshot.card_id = std::move(id);
    snapshot.recipient_name = std::move(name);
    snapshot.shipment_status = std::move(status);
    snapshot.product_names = std::move(products);
    snapshot.purpose = std::move(purpose);
    return snapshot;
}

class Dashboard : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "dashboard-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        archive_path_ = dir_ / "par-velo" / "archive_store.json";
        client_ = std::make_shared<FakeClient>();
    }
    void TearDown() override {
        context_.reset();
        window_.reset();
        fs::remove_all(dir_);
    }

    /** Builds the context over the client's cards and runs the start-up fill. */
    void start() {
        context_ = make_dashboard_context(*window_, client_, nullptr, AppConfig{"shop", "", "node", {}, {}, {}},
                                          archive_path_);
        context_->start_timer = timers_.starter();
        context_->wall_clock = [this] { return now_; };
        context_->monotonic_clock = [this] { return monotonic_; };
        testing::internal::CaptureStderr();
        initial_fill(*context_);
        register_dashboard_handlers(*window_, context_);
        log_ = testing::internal::GetCapturedStderr();
    }

    [[nodiscard]] std::vector<std::string> shown_ids() const {
        std::vector<std::string> ids;
        for (const auto& row : window_->get_cards()) ids.push_back(row.card_id);
        return ids;
    }
    [[nodiscard]] int row_of(const std::string& card_id) const {
        const auto& rows = window_->get_cards();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].card_id == card_id) return static_cast<int>(i);
        }
        return -1;
    }
    [[nodiscard]] std::string archive_file() const {
        std::ifstream in(archive_path_);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Silences the handlers' diagnostic lines while `action` runs and returns them.
    template <typename Action>
    std::string quietly(Action action) {
        testing::internal::CaptureStderr();
        action();
        return testing::internal::GetCapturedStderr();
    }

    fs::path dir_;
    fs::path archive_path_;
    std::shared_ptr<FakeClient> client_;
    std::unique_ptr<MainWindow> window_ = std::make_unique<MainWindow>();
    std::shared_ptr<DashboardContext> context_;
    ManualTimers timers_;
    system_clock::time_point now_ = system_clock::time_point(seconds(1'734'180'000));
    DashboardState::Clock::time_point monotonic_ = DashboardState::Clock::now();
    std::string log_;
};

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

TEST_F(Dashboard, ArchiveAndUndoReachOnlyTheCardClickedEvenWhenNamesAreShared) {
    client_->cards = {card("unassigned:order:1", "Pat Doe", "Unfulfilled"),
                      card("unassigned:order:2", "Pat Doe", "Unfulfilled")};
    start();
    ASSERT_EQ(shown_ids().size(), 2U);  // two cards, not the first one twice
    quietly([&] { window_->raise_archive_card_clicked(row_of("unassigned:order:2")); });
    EXPECT_EQ(context_->state.archive.archive_state_of("unassigned:order:2"), ArchiveState::ToBeArchived);
    EXPECT_EQ(context_->state.archive.archive_state_of("unassigned:order:1"), ArchiveState::Active);
    EXPECT_EQ(window_->get_toast_text(), "Archived Pat Doe. Undo?");
    EXPECT_TRUE(window_->get_toast_has_undo());
    EXPECT_NE(archive_file().find("\"unassigned:order:2\""), std::string::npos);
    const auto& rows = window_->get_cards();
    EXPECT_EQ(rows[static_cast<std::size_t>(row_of("unassigned:order:2"))].archive_state, 1);
    EXPECT_EQ(rows[static_cast<std::size_t>(row_of("unassigned:order:1"))].archive_state, 0);

    quietly([&] { window_->raise_archive_now_clicked(row_of("unassigned:order:2")); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"unassigned:order:1"}));
    quietly([&] { window_->raise_undo_clicked(); });
    EXPECT_FALSE(window_->get_toast_visible());
    EXPECT_EQ(shown_ids().size(), 2U);
    EXPECT_EQ(context_->state.archive.archive_state_of("unassigned:order:2"), ArchiveState::Active);
    EXPECT_TRUE(context_->undo_card_ids.empty());
}

TEST_F(Dashboard, ToastHidesWithItsOwnTimerAndUndoGoesWithIt) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    quietly([&] { window_->raise_archive_card_clicked(0); });
    ASSERT_EQ(timers_.pending.size(), 1U);
    EXPECT_EQ(timers_.pending[0].delay, milliseconds(5000));
    timers_.fire_all();
    EXPECT_FALSE(window_->get_toast_visible());
    EXPECT_FALSE(window_->get_toast_has_undo());
    EXPECT_EQ(window_->get_toast_text(), "Archived ann. Undo?");
}

TEST_F(Dashboard, UnarchiveKeepsAReturnedCardActiveThroughTheNextSync) {
    client_->cards = {card("a", "ann", "Returned")};
    start();
    quietly([&] { window_->raise_show_archived_clicked(); });
    ASSERT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    quietly([&] { window_->raise_unarchive_clicked(0); });
    EXPECT_EQ(window_->get_toast_text(), "Unarchived ann");
    quietly([&] { on_sync_complete(*context_, client_->cards, connection_status::connected, "shop"); });
    EXPECT_EQ(window_->get_connection_status(), 2);
    ASSERT_EQ(window_->get_cards().size(), 1U);
    EXPECT_EQ(window_->get_cards()[0].archive_state, 0);
}

TEST_F(Dashboard, SearchMatchesNamesProductsAndProductIdsPerTab) {
    auto with_ref = card("b", "bob", "Delivered");
    with_ref.product_refs = {{"prod-77", std::nullopt}};
    client_->cards = {card("a", "alice smith", "In Transit", {"Headset"}), with_ref};
    start();
    quietly([&] { window_->raise_search_changed("  ALICE "); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    quietly([&] { window_->raise_search_changed("prod-7"); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    quietly([&] { window_->raise_tab_clicked(1); });
    EXPECT_EQ(window_->get_search_text(), "");
    EXPECT_EQ(shown_ids().size(), 2U);
    quietly([&] { window_->raise_tab_clicked(0); });
    EXPECT_EQ(window_->get_search_text(), "prod-7");
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
}

TEST_F(Dashboard, TypeToSearchAppendsAndIgnoresControlCharacters) {
    client_->cards = {card("a", "ab", "Delivered"), card("b", "ac", "Delivered")};
    start();
    quietly([&] { window_->raise_type_to_search("a"); });
    quietly([&] { window_->raise_type_to_search("\t"); });
    quietly([&] { window_->raise_type_to_search("\x7f"); });
    quietly([&] { window_->raise_type_to_search("b"); });
    EXPECT_EQ(window_->get_search_text(), "ab");
    EXPECT_TRUE(window_->get_search_focused());
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(context_->state.tabs[1].search_text, "");
}

TEST_F(Dashboard, StatusChipsSelectWhatTheSyncWrites) {
    client_->cards = {card("a", "ann", "Unfulfilled", {}, "Research"), card("b", "bob", "In Transit", {}, "Art"),
                      card("c", "cy", "Delivered")};
    start();
    ASSERT_EQ(window_->get_status_filters().size(), 9U);  // 6 + "Show archived" + 2 purposes
    EXPECT_EQ(window_->get_status_filters()[7].label, "Art");
    quietly([&] { window_->raise_status_chip_clicked(0); });  // "Not Shipped"
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(window_->get_status_filters()[0].selected);
    quietly([&] { window_->raise_status_chip_clicked(0); });
    quietly([&] { window_->raise_status_chip_clicked(7); });  // purpose "Art"
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    quietly([&] { window_->raise_status_chip_clicked(40); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    quietly([&] { window_->raise_tab_clicked(1); });
    EXPECT_EQ(shown_ids().size(), 3U);  // another tab keeps its own chips
    quietly([&] { window_->raise_status_chip_clicked(6); });
    EXPECT_TRUE(window_->get_show_archived());
    quietly([&] { window_->raise_status_chip_clicked(6); });
    EXPECT_FALSE(window_->get_show_archived());
}

TEST_F(Dashboard, GridTabsOpenOnTheirGridAndGroupsOpenAndClose) {
    client_->cards = {card("1", "bob", "Delivered", {"Kit"}), card("2", "Amy", "Delivered", {"Headset"})};
    start();
    quietly([&] { window_->raise_tab_clicked(2); });
    EXPECT_TRUE(window_->get_grid_view());
    EXPECT_TRUE(window_->get_recipient_grid_view());
    ASSERT_EQ(window_->get_recipient_tiles().size(), 2U);
    EXPECT_EQ(window_->get_recipient_tiles()[0].name, "Amy");
    EXPECT_EQ(window_->get_recipient_tile_count(), 4);
    context_->state.set_selected_id("bob");  // what the group tile handler does
    quietly([&] { apply_filters(*context_); });
    EXPECT_TRUE(window_->get_group_cards_view());
    EXPECT_EQ(window_->get_breadcrumb_label(), "bob");
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"1"}));
    quietly([&] { window_->raise_breadcrumb_back(); });
    EXPECT_TRUE(window_->get_grid_view());
    quietly([&] { window_->raise_next_tab(); });
    EXPECT_EQ(window_->get_current_tab(), 3);
    EXPECT_TRUE(window_->get_tab_switch_flash());
    ASSERT_EQ(window_->get_products().size(), 2U);
    EXPECT_EQ(window_->get_products()[0].name, "Headset");
    timers_.fire_all();
    EXPECT_FALSE(window_->get_tab_switch_flash());
    quietly([&] { window_->raise_next_tab(); });
    EXPECT_EQ(window_->get_current_tab(), 0);
    quietly([&] { window_->raise_previous_tab(); });
    EXPECT_EQ(window_->get_current_tab(), 3);
}

TEST_F(Dashboard, EscapeGoesBackOneStepAtATime) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    quietly([&] { window_->raise_tab_clicked(1); });
    window_->set_recipient_picker_open(true);
    quietly([&] { window_->raise_escape_pressed(); });
    EXPECT_FALSE(window_->get_recipient_picker_open());
    EXPECT_FALSE(window_->get_toast_visible());

    quietly([&] { window_->raise_search_changed("zz"); });
    window_->set_search_text("zz");
    quietly([&] { window_->raise_escape_pressed(); });
    EXPECT_EQ(window_->get_toast_text(), "Search cleared");
    EXPECT_EQ(window_->get_search_text(), "");
    EXPECT_EQ(shown_ids().size(), 1U);

    quietly([&] { window_->raise_status_chip_clicked(3); });
    EXPECT_FALSE(window_->get_status_filters()[3].selected == false);
    quietly([&] { window_->raise_escape_pressed(); });
    EXPECT_EQ(window_->get_toast_text(), "Filters cleared");
    EXPECT_FALSE(window_->get_status_filters()[3].selected);
    monotonic_ += milliseconds(500);
    quietly([&] { window_->raise_escape_pressed(); });
    EXPECT_EQ(window_->get_toast_text(), "Back to Status Updated");
    EXPECT_EQ(window_->get_current_tab(), 0);
    ASSERT_FALSE(timers_.pending.empty());
    EXPECT_EQ(timers_.pending.back().delay, milliseconds(1500));
    timers_.fire_all();
    EXPECT_FALSE(window_->get_toast_visible());
}

TEST_F(Dashboard, SyncResultReplacesTheCardsAndKeepsEachCardOnce) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    std::vector<CardSnapshot> next{card("b", "bob", "Returned"), card("a", "ann", "In Transit"),
                                   card("c", "ann", "In Transit")};
    const auto log = quietly([&] { on_sync_complete(*context_, next, connection_status::connected_no_shopify, "shop"); });
    EXPECT_NE(log.find("[on_sync_complete] snapshots=3 new_cards=3 existing_w_cards=1"), std::string::npos) << log;
    EXPECT_NE(log.find("[on_sync_cards_updated] reading w.get_cards() count=3"), std::string::npos) << log;
    EXPECT_EQ(window_->get_connection_status(), 4);
    EXPECT_EQ(context_->all_cards.size(), 3U);
    EXPECT_EQ(shown_ids().size(), 3U);  // "b" is only pending, still shown
    EXPECT_EQ(window_->get_cards()[static_cast<std::size_t>(row_of("b"))].archive_state, 1);
    const auto empty_log = quietly([&] { on_sync_complete(*context_, {}, connection_status::disconnected, "shop"); });
    EXPECT_TRUE(window_->get_cards().empty());
    EXPECT_EQ(window_->get_status_filters().size(), 7U);
    EXPECT_EQ(window_->get_connection_status(), 3);
}

TEST_F(Dashboard, RefreshAllPromotesDueArchivesBeforeShowingTheirState) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "Delivered")};
    start();
    quietly([&] { window_->raise_archive_card_clicked(row_of("a")); });
    now_ += seconds(43199);
    quietly([&] { window_->raise_refresh_all(); });
    EXPECT_EQ(shown_ids().size(), 2U);
    now_ += seconds(1);  // 43200 s after the archive
    quietly([&] { window_->raise_refresh_all(); });
    EXPECT_EQ(client_->resync_requests, 2);
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(window_->get_archived_hidden_count(), 1);
    EXPECT_EQ(window_->get_refresh_all_label(), "Refresh all");
    EXPECT_FALSE(window_->get_refresh_all_busy());
}

TEST_F(Dashboard, RefreshFailuresShowAndMarkTheCard) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "Delivered")};
    start();
    client_->sync_result = std::unexpected("offline: no network");
    quietly([&] { window_->raise_refresh_all(); });
    EXPECT_EQ(window_->get_toast_text(), "offline: no network");
    EXPECT_TRUE(window_->get_toast_is_error());
    EXPECT_EQ(window_->get_refresh_all_label(), "Refresh all");
    quietly([&] { window_->raise_refresh_card(row_of("b")); });
    const auto& failed = window_->get_cards()[static_cast<std::size_t>(row_of("b"))];
    EXPECT_TRUE(failed.refresh_failed);
    EXPECT_TRUE(failed.retry_visible);
    EXPECT_FALSE(failed.refreshing);
    EXPECT_EQ(failed.refresh_label, "Refresh");
    EXPECT_FALSE(window_->get_cards()[static_cast<std::size_t>(row_of("a"))].refresh_failed);
    EXPECT_EQ(context_->state.refresh["b"].failure_text, std::string("offline: no network"));
    client_->sync_result = {};
    quietly([&] { window_->raise_refresh_card(row_of("b")); });
    EXPECT_FALSE(window_->get_cards()[static_cast<std::size_t>(row_of("b"))].retry_visible);
    quietly([&] { window_->raise_refresh_card(99); });
    EXPECT_EQ(client_->sync_requests, 2);
}

TEST_F(Dashboard, AFilterPassThatChangesNothingUpdatesNoRow) {
    std::vector<CardSnapshot> many;
    for (int i = 0; i < 50; ++i) many.push_back(card("c" + std::to_string(i), "n" + std::to_string(i % 7), "Delivered"));
    client_->cards = many;
    start();
    auto* model = window_->property("cards").value<QAbstractItemModel*>();
    ASSERT_NE(model, nullptr);
    int notifications = 0;
    const auto count = [&notifications] { ++notifications; };
    QObject::connect(model, &QAbstractItemModel::dataChanged, count);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, count);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, count);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, count);
    QObject::connect(model, &QAbstractItemModel::modelReset, count);
    quietly([&] { apply_filters(*context_); });
    quietly([&] { window_->raise_search_changed("   "); });
    quietly([&] { window_->raise_tab_clicked(0); });
    EXPECT_EQ(notifications, 0);
    quietly([&] { window_->raise_search_changed("n3"); });
    EXPECT_GT(notifications, 0);
}

TEST_F(Dashboard, ToggleCardDetailsFlipsEveryEntryOfTheCard) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "ann", "Delivered")};
    start();
    quietly([&] { window_->raise_toggle_card_details(row_of("b")); });
    EXPECT_TRUE(window_->get_cards()[static_cast<std::size_t>(row_of("b"))].details_open);
    EXPECT_FALSE(window_->get_cards()[static_cast<std::size_t>(row_of("a"))].details_open);
    quietly([&] { window_->raise_toggle_card_details(row_of("b")); });
    EXPECT_FALSE(window_->get_cards()[static_cast<std::size_t>(row_of("b"))].details_open);
}

TEST_F(Dashboard, HandlersDoNothingOnceTheWindowIsGone) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    window_.reset();
    quietly([&] { handle_archive_card_clicked(*context_, 0); });
    quietly([&] { handle_tab_clicked(*context_, 7); });
    EXPECT_EQ(context_->state.current_tab, ViewMode::ByProductShipped);  // the state changes first
    EXPECT_EQ(context_->state.archive.archive_state_of("a"), ArchiveState::Active);
    show_status_toast(context_->window, "x", false, false, timers_.starter());
    EXPECT_TRUE(timers_.pending.empty());
}

TEST_F(Dashboard, ReceiverDeliversAPassPostedFromAnotherThreadOnTheUiThread) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    const auto receiver = make_sync_result_receiver(context_);
    auto snapshot = card("b", "bob", "Delivered");
    snapshot.shopify_order_id = "1001";
    std::thread sync_thread([&] {
        receiver.post_to_ui([receiver, snapshot] { receiver.on_sync_complete({snapshot}, connection_status::connected); });
    });
    sync_thread.join();
    EXPECT_EQ(window_->get_connection_status(), 0);  // nothing runs before the event loop does
    const auto log = quietly([] { QCoreApplication::processEvents(); });
    EXPECT_EQ(window_->get_connection_status(), 2);
    ASSERT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    // the slug comes from the configuration the context holds when the result arrives
    EXPECT_EQ(window_->get_cards()[0].shopify_order_url, "https://admin.shopify.com/store/shop/orders/1001");
}

TEST_F(Dashboard, CopyActionsUseTheClipboardAndSayHowItWent) {
    auto with_mail = card("a", "ann", "Delivered");
    with_mail.email = "ann@example.com";
    with_mail.vision_rx_od = "-1.25";
    with_mail.vision_rx_os = "-1.00";
    client_->cards = {with_mail};
    start();
    std::vector<std::string> copied;
    std::optional<std::string> failure;
    context_->clipboard = [&](const std::string& text) -> std::expected<void, std::string> {
        if (failure) return std::unexpected(*failure);
        copied.push_back(text);
        return {};
    };
    window_->raise_copy_email(0);
    window_->raise_copy_rx(0);
    EXPECT_EQ(copied, (std::vector<std::string>{"ann@example.com", "OD -1.25 / OS -1.00"}));
    EXPECT_EQ(window_->get_toast_text(), "Copied to clipboard");
    ASSERT_EQ(timers_.pending.size(), 1U);
    EXPECT_EQ(timers_.pending[0].delay, milliseconds(1500));
    failure = "Failed to set clipboard text: busy";
    window_->raise_copy_email(0);
    EXPECT_EQ(window_->get_toast_text(), "Failed to set clipboard text: busy");
    EXPECT_TRUE(window_->get_toast_is_error());
    EXPECT_EQ(timers_.pending.back().delay, milliseconds(5000));
    window_->raise_copy_email(5);  // no such row
    EXPECT_EQ(copied.size(), 2U);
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

TEST_F(Dashboard, EveryToastCallHasItsOwnTimer) {
    client_->cards = {};
    start();
    show_status_toast(context_->window, "first", false, false, timers_.starter());
    show_status_toast(context_->window, "second", true, true, timers_.starter());
    ASSERT_EQ(timers_.pending.size(), 2U);
    auto first = timers_.pending[0];
    first.work(*window_);  // the first call's timer hides whatever shows then
    EXPECT_FALSE(window_->get_toast_visible());
    EXPECT_FALSE(window_->get_toast_has_undo());
    EXPECT_EQ(window_->get_toast_text(), "second");
    EXPECT_TRUE(window_->get_toast_is_error());
}

TEST(Clipboard, CopiesPlainText) {
    ASSERT_TRUE(copy_text_to_clipboard("OD -1.25 / OS -1.00"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "OD -1.25 / OS -1.00");
}

}  // namespace
}  // namespace parvelo
