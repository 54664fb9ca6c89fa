// Start-up's threads: the results the core posts before the window exists,
// and the cache read while the window is being made.
#include "app/dashboard/testing/dashboard_fixture.h"

#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"

#include <algorithm>
#include <functional>
#include <map>
#include <future>
#include <thread>

namespace parvelo {
namespace {

using namespace testing_support;

// The work a result of `snapshots` posts to the window, built on a thread
// of its own as the sync thread builds it.
std::function<void()> built_on_a_sync_thread(const SyncResultReceiver& receiver,
                                             const std::vector<CardSnapshot>& snapshots, const std::string& slug) {
    std::function<void()> apply;
    std::thread sync_thread(
        [&] { apply = receiver.prepare_on_sync_thread(snapshots, connection_status::connected, slug); });
    sync_thread.join();
    return apply;
}

TEST_F(Dashboard, APendingReceiverDeliversWhatArrivedBeforeTheWindowFirstAndInOrder) {
    client_->cards = {card("a", "ann", "Delivered")};
    PendingSyncReceiver pending;
    const auto receiver = pending.receiver();
    std::vector<std::string> ran;
    auto snapshot = card("b", "bob", "Delivered");
    snapshot.shopify_order_id = "1001";
    std::thread sync_thread([&] {
        receiver.post_to_ui([&ran] { ran.push_back("first"); });
        receiver.post_to_ui([&ran, receiver, snapshot] {
            ran.push_back("result");
            receiver.on_sync_complete(std::vector<CardSnapshot>{snapshot}, connection_status::connected);
        });
    });
    sync_thread.join();
    start();
    quietly([] { QCoreApplication::processEvents(); });
    EXPECT_TRUE(ran.empty()) << "held work ran before the receiver had a window";
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));

    pending.attach(context_);
    receiver.post_to_ui([&ran] { ran.push_back("later"); });
    quietly([] { QCoreApplication::processEvents(); });
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "result", "later"}));
    EXPECT_EQ(window_->get_connection_status(), connection_status::connected);
    ASSERT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(window_->get_cards()[0].shopify_order_url, "https://admin.shopify.com/store/shop/orders/1001");
}

TEST_F(Dashboard, TheWindowsReceiverBuildsRowsOffItsThreadAndShowsABareStatusAlone) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    ASSERT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    const auto receiver = make_sync_result_receiver(context_, std::nullopt, false);

    // A pass that stored nothing: the status, and the cards as they were.
    const auto revision = context_->card_list.all_cards.revision();
    receiver.on_sync_status(connection_status::disconnected);
    EXPECT_EQ(window_->get_connection_status(), connection_status::disconnected);
    EXPECT_EQ(context_->card_list.all_cards.revision(), revision);
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));

    auto snapshot = card("b", "bob", "Delivered");
    snapshot.shopify_order_id = "1001";
    std::function<void()> apply;
    std::thread sync_thread([&] { apply = receiver.prepare_on_sync_thread(std::vector<CardSnapshot>{snapshot}, connection_status::connected, "shop"); });
    sync_thread.join();
    ASSERT_TRUE(apply);
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"})) << "nothing is shown before the UI thread's turn";
    apply();
    EXPECT_EQ(window_->get_connection_status(), connection_status::connected);
    ASSERT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(window_->get_cards()[0].shopify_order_url, "https://admin.shopify.com/store/shop/orders/1001");
    ASSERT_EQ(context_->card_list.all_cards.size(), 1u);
    EXPECT_EQ(context_->card_list.all_cards[0].card_id, "b");
}

// A result that changes no card the window shows is only a status: the model
// is not touched. A card the window changed since (a note saved) is not
// taken for unchanged, and the next result shows what the store holds.
TEST_F(Dashboard, AResultThatChangesNoCardShowsOnlyItsStatus) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    auto receiver = make_sync_result_receiver(context_, std::string("shop"), false);
    const auto deliver = [&](std::vector<CardSnapshot> snapshots, std::int32_t status) {
        std::function<void()> apply;
        std::thread sync_thread([&] { apply = receiver.prepare_on_sync_thread(snapshots, status, "shop"); });
        sync_thread.join();
        ASSERT_TRUE(apply);
        quietly([&] { apply(); });
    };
    const std::vector<CardSnapshot> same{card("a", "ann", "Delivered"), card("b", "bob", "In Transit")};
    deliver(same, connection_status::connected);
    ASSERT_EQ(context_->card_list.all_cards.size(), 2u);
    const auto model = window_->cards_revision();
    const auto cards = context_->card_list.all_cards.revision();

    deliver(same, connection_status::connected_no_shopify);
    EXPECT_EQ(window_->get_connection_status(), connection_status::connected_no_shopify);
    EXPECT_EQ(window_->cards_revision(), model);
    EXPECT_EQ(context_->card_list.all_cards.revision(), cards);

    const auto stored_note = find_card(*context_, "a")->note;
    (void)context_->card_list.all_cards.update(0, [](CardData& row) { row.note = "only in the window"; });
    deliver(same, connection_status::connected);
    EXPECT_EQ(find_card(*context_, "a")->note, stored_note);
}

// The sync thread's first result after start-up: were the window's start-up
// records unknown to it, every card would be a new record, and the window
// would hold each card twice while the result is built and shown.
TEST_F(Dashboard, TheFirstResultBuiltOffTheUiThreadKeepsTheStartUpRecordsOfUnchangedCards) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "In Transit")};
    start();
    ASSERT_EQ(context_->card_list.all_cards.size(), 2u);
    const CardRef unchanged = context_->card_list.all_cards.rows().ref(0);
    const CardRef changed = context_->card_list.all_cards.rows().ref(1);
    const auto receiver = make_sync_result_receiver(context_, std::nullopt, false);

    auto snapshots = client_->cards;
    snapshots[1].shipment_status = "Delivered";
    const auto apply = built_on_a_sync_thread(receiver, snapshots, context_->store_slug());
    ASSERT_TRUE(apply);
    apply();
    ASSERT_EQ(context_->card_list.all_cards.size(), 2u);
    EXPECT_EQ(context_->card_list.all_cards.rows().ref(0), unchanged);
    EXPECT_NE(context_->card_list.all_cards.rows().ref(1), changed);
    EXPECT_EQ(context_->card_list.all_cards[1].shipment_status, "Delivered");
}

TEST_F(Dashboard, StartUpFillsTheWindowFromRowsReadAndArchivedOnAnotherThread) {
    auto lens = card("a", "ann", "Delivered", {"Lens"});
    lens.product_refs = {{"P-1", std::nullopt}};
    client_->cards = {lens, card("b", "bob", "Returned"), card("c", "cem", "In Transit")};
    // As start-up does: the rows read and readied for the window on one
    // thread, the archive store then handed to the context.
    struct Read {
        BuiltCardRows rows;
        ArchiveStore archive;
    };
    auto reading = std::async(std::launch::async, [this] {
        Read read{read_cached_rows(client_.get(), "shop", now_), ArchiveStore::load(archive_path_)};
        ready_cached_rows(read.rows, read.archive, now_);
        return read;
    });
    auto read = reading.get();
    EXPECT_TRUE(read.rows.archive_states_given);
    ASSERT_TRUE(read.rows.first_shown.has_value());
    EXPECT_EQ(read.rows.first_shown->rows.size(), 2u);
    // The first keystroke does not build the product search's index.
    EXPECT_TRUE(read.rows.product_refs.search_prepared());
    context_ = make_dashboard_context(*window_, client_, nullptr, AppConfig{"shop", "", "node", {}, {}, {}},
                                      std::move(read.archive));
    register_dashboard_handlers(*window_, context_);
    quietly([&] { initial_fill(*context_, std::move(read.rows)); });

    // The returned card starts archived, and is kept as such in the file.
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(window_->get_archived_hidden_count(), 1);
    EXPECT_NE(archive_file().find("\"b\""), std::string::npos);
    // The product references came along with the rows.
    quietly([&] { window_->raise_search_changed("P-1"); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
}

// A result's product references come with the index a search reads, built
// on the sync thread, and a search then finds the cards by the result's
// references, not by those the window held before.
TEST_F(Dashboard, ASyncResultsProductReferencesAreReadyToSearchWhenTheyLand) {
    auto lens = card("a", "ann", "Delivered", {"Lens"});
    lens.product_refs = {{"P-1", std::nullopt}};
    client_->cards = {lens, card("b", "bob", "In Transit")};
    start();
    const auto receiver = make_sync_result_receiver(context_, std::nullopt, false);
    auto snapshots = client_->cards;
    snapshots[0].product_refs.clear();
    snapshots[1].product_refs = {{"P-2", std::nullopt}};
    const auto apply = built_on_a_sync_thread(receiver, snapshots, context_->store_slug());
    ASSERT_TRUE(apply);
    quietly(apply);
    EXPECT_TRUE(context_->card_list.product_refs.search_prepared());
    quietly([&] { window_->raise_search_changed("P-2"); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    quietly([&] { window_->raise_search_changed("P-1"); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{}));
}

// The purpose chips, gathered where the rows were built (the reading thread
// at start-up, the sync thread for a result), are those of the cards the
// window then holds: each purpose once, coloured like its first card, and
// they follow a card whose purpose changes in the window.
TEST_F(Dashboard, PurposeChipsAreThoseOfTheCardsGatheredWhereTheRowsWereBuilt) {
    const auto with_purpose = [](std::string id, std::string purpose, std::string colour) {
        auto snapshot = card(id, id, "Delivered", {}, std::move(purpose));
        snapshot.purpose_color = std::move(colour);
        return snapshot;
    };
    const auto purpose_chips = [this] {
        std::vector<std::pair<std::string, Rgba>> chips;
        const auto& all = window_->get_status_filters();
        const auto archived = std::find_if(all.begin(), all.end(),
                                           [](const StatusChipData& chip) { return chip.label == "Show archived"; });
        for (auto it = archived == all.end() ? all.end() : archived + 1; it != all.end(); ++it) {
            chips.emplace_back(it->label, it->color);
        }
        return chips;
    };
    const Rgba red{255, 0, 0, 255};
    const Rgba green{0, 255, 0, 255};
    const Rgba blue{0, 0, 255, 255};
    client_->cards = {with_purpose("a", "Research", "#ff0000"), with_purpose("b", "Outreach", "#00ff00"),
                      with_purpose("c", "Research", "#0000ff"), card("d", "d", "Delivered")};
    auto reading = std::async(std::launch::async, [this] {
        struct Read {
            BuiltCardRows rows;
            ArchiveStore archive;
        } read{read_cached_rows(client_.get(), "shop", now_), ArchiveStore::load(archive_path_)};
        ready_cached_rows(read.rows, read.archive, now_);
        return read;
    });
    auto read = reading.get();
    ASSERT_TRUE(read.rows.purposes.has_value());
    context_ = make_dashboard_context(*window_, client_, nullptr, AppConfig{"shop", "", "node", {}, {}, {}},
                                      std::move(read.archive));
    register_dashboard_handlers(*window_, context_);
    quietly([&] { initial_fill(*context_, std::move(read.rows)); });
    EXPECT_EQ(purpose_chips(), (std::vector<std::pair<std::string, Rgba>>{{"Outreach", green}, {"Research", red}}));

    // The first Research card takes another purpose: the chips now come
    // from the next one; a new card brings a purpose of its own.
    const auto receiver = make_sync_result_receiver(context_, std::nullopt, false);
    auto snapshots = client_->cards;
    snapshots[0].purpose = "Gift";
    snapshots.push_back(with_purpose("e", "Loan", "#00ff00"));
    const auto apply = built_on_a_sync_thread(receiver, snapshots, context_->store_slug());
    ASSERT_TRUE(apply);
    quietly(apply);
    EXPECT_EQ(purpose_chips(), (std::vector<std::pair<std::string, Rgba>>{
                                   {"Gift", red}, {"Loan", green}, {"Outreach", green}, {"Research", blue}}));

    // An archive state drawn in the window changes no purpose; a purpose
    // changed in the window is shown.
    (void)context_->card_list.all_cards.update(1, [](CardData& row) { row.archive_state = 1; });
    rebuild_status_chips(*context_);
    EXPECT_EQ(purpose_chips().size(), 4u);
    (void)context_->card_list.all_cards.update(2, [](CardData& row) { row.purpose = "Outreach"; });
    rebuild_status_chips(*context_);
    EXPECT_EQ(purpose_chips(),
              (std::vector<std::pair<std::string, Rgba>>{{"Gift", red}, {"Loan", green}, {"Outreach", green}}));
}

// Every landed row shows the refresh book, also where the thread that built
// the rows named the few rows not showing the idle state: a card drawn as
// refreshing in a result read on the UI thread carries that into the next
// result built on the sync thread, whose successful pass ends the refresh.
TEST_F(Dashboard, ResultsBuiltOnTheSyncThreadShowTheRefreshBook) {
    client_->cards = {card("a", "ann", "In Transit"), card("b", "bob", "In Transit"), card("c", "cem", "In Transit")};
    start();
    const auto receiver = make_sync_result_receiver(context_, std::string("shop"), false);
    int pass = 0;
    // Each result changes card "c", so that it lands as cards, not as a status.
    const auto next_cards = [&] {
        auto snapshots = client_->cards;
        snapshots[2].shipment_status = ++pass % 2 == 1 ? "Out For Delivery" : "In Transit";
        return snapshots;
    };
    struct Shown {
        bool refreshing;
        bool failed;
        std::string label;
    };
    const auto expect_rows = [&](const std::map<std::string, Shown>& expected, const char* step) {
        for (const auto& [id, shown] : expected) {
            const auto at = row_of(id);
            ASSERT_GE(at, 0) << step << " " << id;
            const auto& row = window_->get_cards()[static_cast<std::size_t>(at)];
            EXPECT_EQ(row.refreshing, shown.refreshing) << step << " " << id;
            EXPECT_EQ(row.refresh_failed, shown.failed) << step << " " << id;
            EXPECT_EQ(row.retry_visible, shown.failed) << step << " " << id;
            EXPECT_EQ(row.refresh_label, shown.label) << step << " " << id;
        }
    };
    const Shown idle{false, false, "Refresh"};
    quietly([&] { window_->raise_refresh_card(row_of("b")); });
    expect_rows({{"a", idle}, {"b", {true, false, "Refreshing..."}}, {"c", idle}}, "asked");

    // Read on the UI thread while the card waits: it still waits.
    quietly([&] { receiver.on_sync_complete(next_cards(), connection_status::connected); });
    expect_rows({{"a", idle}, {"b", idle}, {"c", idle}}, "read on the UI thread");
    quietly([&] { window_->raise_refresh_card(row_of("b")); });
    quietly([&] { receiver.on_sync_complete(next_cards(), connection_status::disconnected); });
    expect_rows({{"a", idle}, {"b", {false, true, "Refresh"}}, {"c", idle}}, "failed on the UI thread");

    // Built on the sync thread: the failure stays while the passes fail, and
    // a successful pass ends it.
    const auto land = [&](std::int32_t status) {
        std::function<void()> apply;
        auto snapshots = next_cards();
        std::thread sync_thread([&] { apply = receiver.prepare_on_sync_thread(snapshots, status, "shop"); });
        sync_thread.join();
        ASSERT_TRUE(apply);
        quietly(apply);
    };
    land(connection_status::disconnected);
    expect_rows({{"a", idle}, {"b", {false, true, "Refresh"}}, {"c", idle}}, "failed on the sync thread");
    quietly([&] { window_->raise_refresh_card(row_of("b")); });
    quietly([&] { receiver.on_sync_complete(next_cards(), connection_status::disconnected); });
    land(connection_status::connected);
    expect_rows({{"a", idle}, {"b", idle}, {"c", idle}}, "succeeded on the sync thread");
    EXPECT_TRUE(context_->state.refresh.empty());
}

/** Hands its cards over in consecutive parts, each from a thread of its
 *  own, all at once; with `fail_after`, the read fails once that many cards
 *  of each part were visited. */
class PartedClient final : public FakeClient {
public:
    std::optional<std::size_t> fail_after;

    void for_each_card_in_parts(std::size_t parts, const std::function<void(std::size_t, CardSnapshot&&)>& visit,
                                const std::function<void()>& drop) const override {
        std::vector<std::thread> readers;
        for (std::size_t part = 0; part < parts; ++part) {
            readers.emplace_back([&, part] {
                const auto begin = part * cards.size() / parts;
                const auto end = (part + 1) * cards.size() / parts;
                for (auto i = begin; i < end && (!fail_after || i - begin < *fail_after); ++i) {
                    auto snapshot = cards[i];
                    visit(part, std::move(snapshot));
                }
            });
        }
        for (auto& reader : readers) reader.join();
        if (fail_after) drop();
    }
};

// The rows built in parts are the rows of the whole list, in its order,
// with every card's product references; a failed read leaves no row.
TEST_F(Dashboard, RowsBuiltInPartsAreTheRowsOfTheWholeList) {
    PartedClient client;
    for (int i = 0; i < 1'000; ++i) {
        auto snapshot = card("card-" + std::to_string(i), "Person " + std::to_string(i), i % 2 ? "Delivered" : "In Transit",
                             {"Lens " + std::to_string(i % 7)});
        if (i % 3 == 0) snapshot.product_refs = {{"P-" + std::to_string(i), std::nullopt}};
        client.cards.push_back(std::move(snapshot));
    }
    const auto whole = build_rows_from_snapshots(client.cards, "shop", now_);
    for (const std::size_t parts : {1u, 3u, 8u}) {
        const auto parted = build_rows_in_parts(client, parts, "shop", now_);
        ASSERT_EQ(parted.rows.size(), whole.rows.size()) << parts;
        EXPECT_TRUE(std::equal(parted.rows.begin(), parted.rows.end(), whole.rows.begin())) << parts << " parts";
        EXPECT_EQ(parted.product_refs, whole.product_refs) << parts << " parts";
    }
    client.fail_after = 10;
    const auto failed = build_rows_in_parts(client, 4, "shop", now_);
    EXPECT_TRUE(failed.rows.empty());
    EXPECT_EQ(failed.product_refs.size(), 0u);
}

// A listing whose read fails halfway: the rows of the cards read before the
// failure go, those that follow (the unassigned orders) stay, and an
// unchanged card still keeps the window's record.
TEST_F(Dashboard, RowsBuiltFromAListingThatFailedHalfwayAreOnlyWhatFollows) {
    const auto kept = build_rows_from_snapshots(std::vector<CardSnapshot>{card("u", "una", "Unfulfilled")}, "shop",
                                                now_);
    CardListing listing([](const CardListing::Visit& visit, const std::function<void()>& drop) {
        visit(card("a", "ann", "Delivered"));
        visit(card("b", "bob", "Delivered"));
        drop();
        visit(card("u", "una", "Unfulfilled"));
    });
    CardData scratch;
    AvatarImageCache avatars;
    const auto built = build_rows_from_listing(std::move(listing), "shop", now_, kept.rows, scratch, avatars);
    ASSERT_EQ(built.rows.size(), 1u);
    EXPECT_EQ(built.rows.ref(0), kept.rows.ref(0));
}

TEST_F(Dashboard, AFirstFilterPassMadeBeforeTheWindowIsShownOnlyWhereItStillHolds) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "Returned"), card("c", "cem", "In Transit")};
    const auto prepared = [this] {
        auto rows = read_cached_rows(client_.get(), "shop", now_);
        ArchiveStore archive;
        ready_cached_rows(rows, archive, now_);
        return rows;
    };
    context_ = make_dashboard_context(*window_, client_, nullptr, AppConfig{"shop", "", "node", {}, {}, {}},
                                      archive_path_);
    register_dashboard_handlers(*window_, context_);

    // The window's view state differs from the one every start begins with:
    // the prepared cards are not the ones to show.
    context_->state.set_search_text("cem");
    quietly([&] { initial_fill(*context_, prepared()); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c"}));
    EXPECT_FALSE(context_->card_list.first_pass_waiting());

    // Over the default view they are the cards shown.
    context_->state.set_search_text("");
    quietly([&] { initial_fill(*context_, prepared()); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(context_->card_list.first_pass_waiting());
}

}  // namespace
}  // namespace parvelo
