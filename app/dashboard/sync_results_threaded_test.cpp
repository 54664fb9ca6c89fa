// A sync result built on a thread of its own and landed on the UI thread: the
// tab order made beside its rows, and the archive states the landing gives them.
#include "app/dashboard/testing/dashboard_fixture.h"

#include "app/connection_status.h"
#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_text.h"

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <thread>

namespace parvelo {
namespace {

using namespace testing_support;

constexpr std::array all_modes{ViewMode::ByStatusUpdated, ViewMode::ByShipDate, ViewMode::ByRecipient,
                               ViewMode::ByProductShipped};

CardSnapshot dated_card(std::string id, std::string name, std::optional<std::int64_t> updated,
                        std::optional<std::string> ship_date, std::vector<std::string> products) {
    auto snapshot = card(std::move(id), std::move(name), "In Transit", std::move(products));
    if (updated) snapshot.last_updated_at = system_clock::time_point(seconds(*updated));
    snapshot.shipment_status_date = std::move(ship_date);
    return snapshot;
}

// Every tab sorts these differently, with ties left to the card id and
// names that differ only in case.
std::vector<CardSnapshot> first_cards() {
    return {dated_card("c1", "bob", 300, "2024-03-01", {"Lens"}),
            dated_card("c2", "Ann", 100, std::nullopt, {}),
            dated_card("c3", "ann", std::nullopt, "2024-05-01", {"Case", "Lens"}),
            dated_card("c4", "cem", 200, "2024-01-01", {"Case"}),
            dated_card("c5", "Dana", 300, "2024-03-01", {}),
            dated_card("c6", "eve", 50, "2023-12-31", {"Frame"})};
}

// The next pass moves a card on every tab, drops one and brings a new one.
std::vector<CardSnapshot> next_cards() {
    auto cards = first_cards();
    cards[2].last_updated_at = system_clock::time_point(seconds(900));
    cards[4].recipient_name = "aaron";
    cards[1].product_names = {"Zoom"};
    cards[5].shipment_status_date = "2025-01-01";
    cards.erase(cards.begin() + 3);
    cards.push_back(dated_card("c7", "Bob", 300, "2024-03-01", {"Lens"}));
    return cards;
}

// What the receiver's sync-thread half hands back, run where a sync thread runs it.
std::function<void()> build_on_sync_thread(const SyncResultReceiver& receiver, std::vector<CardSnapshot> snapshots) {
    std::function<void()> land;
    std::thread sync_thread([&] {
        land = receiver.prepare_on_sync_thread(std::move(snapshots), connection_status::connected, "shop");
    });
    sync_thread.join();
    return land;
}

class SyncLanding : public Dashboard {
protected:
    // Every tab lists its cards, in its own order: the grid tabs with their
    // group open and nothing picked.
    void start_listing() {
        client_->cards = first_cards();
        start();
        for (auto& tab : context_->state.tabs) tab.open_group();
        // The view the sync thread reads is the one the window shows, so a
        // result built for it lands with the pass made for it.
        quietly([&] { apply_filters(*context_); });
        receiver_ = make_sync_result_receiver(context_, std::nullopt, false);
    }
    void show_tab(ViewMode mode) {
        quietly([&] { window_->raise_tab_clicked(static_cast<int>(mode)); });
    }
    // The ids the window shows and those the UI thread's own sort of every
    // card gives, without any order kept from before.
    [[nodiscard]] std::vector<std::string> sorted_here() const {
        const auto outcome = filter_card_rows(context_->card_list.all_cards.rows(), context_->card_list.product_refs,
                                              context_->state.current_tab_state(), context_->state.current_tab);
        std::vector<std::string> ids;
        for (const auto i : outcome.shown) ids.push_back(context_->card_list.all_cards[i].card_id);
        return ids;
    }

    SyncResultReceiver receiver_;
};

// The tab the sync thread sorted for, and the tab shown when the result lands.
class SyncThreadOrder : public SyncLanding, public ::testing::WithParamInterface<std::tuple<ViewMode, ViewMode>> {};

TEST_P(SyncThreadOrder, ShowsTheCardsTheUiThreadsSortShows) {
    const auto [built_for, lands_on] = GetParam();
    start_listing();
    show_tab(built_for);
    auto land = build_on_sync_thread(receiver_, next_cards());
    ASSERT_TRUE(land);
    show_tab(lands_on);
    quietly([&] { land(); });
    ASSERT_EQ(context_->card_list.all_cards.size(), 6u);
    EXPECT_EQ(shown_ids(), sorted_here()) << "landing on " << view_mode_name(lands_on);

    // A sort field edited after the landing sorts again; so does every other tab.
    (void)context_->card_list.all_cards.update(0, [](CardData& row) {
        row.recipient_name = "Zed";
        row.last_updated_at = 1;
    });
    quietly([&] { apply_filters(*context_); });
    EXPECT_EQ(shown_ids(), sorted_here()) << "after an edit on " << view_mode_name(lands_on);
    for (const auto mode : all_modes) {
        show_tab(mode);
        EXPECT_EQ(shown_ids(), sorted_here()) << "then on " << view_mode_name(mode);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTabPair, SyncThreadOrder,
                         ::testing::Combine(::testing::ValuesIn(all_modes), ::testing::ValuesIn(all_modes)),
                         [](const auto& case_info) {
                             return std::string(view_mode_name(std::get<0>(case_info.param))) + "_then_" +
                                    view_mode_name(std::get<1>(case_info.param));
                         });

// What the user does on the UI thread while the sync thread builds a
// result. A pass the sync thread made for the view it saw must not land
// once the view, the cards or the model moved on: the window then shows the
// filter of the state it has.
struct ViewRace {
    const char* name;
    std::function<void(MainWindow&, DashboardContext&)> between;
    /** The view the window shows when the sync thread reads it. */
    std::function<void(MainWindow&, DashboardContext&)> before = {};
};

void PrintTo(const ViewRace& race, std::ostream* out) { *out << race.name; }

class SyncViewRace : public SyncLanding, public ::testing::WithParamInterface<ViewRace> {};

// The card shown in `row` archived from its menu, then at once for good, and
// the rows given the state, as its timer would leave them.
void archive_for_good(MainWindow& window, DashboardContext& context, int row) {
    const std::string id = window.get_cards()[static_cast<std::size_t>(row)].card_id;
    window.raise_archive_card_clicked(row);
    context.state.archive.archive_now(id);
    show_archive_states(context, context.card_list.all_cards);
}

TEST_P(SyncViewRace, TheResultShowsTheFilterOfTheStateItLandsIn) {
    start_listing();
    if (GetParam().before) quietly([&] { GetParam().before(*window_, *context_); });
    auto land = build_on_sync_thread(receiver_, next_cards());
    ASSERT_TRUE(land);
    if (GetParam().between) quietly([&] { GetParam().between(*window_, *context_); });
    quietly([&] { land(); });

    const auto& cards = context_->card_list.all_cards;
    ASSERT_EQ(cards.size(), 6u);
    const auto outcome = filter_card_rows(cards.rows(), context_->card_list.product_refs,
                                          context_->state.current_tab_state(), context_->state.current_tab);
    EXPECT_EQ(shown_ids(), sorted_here());
    ASSERT_EQ(window_->get_cards().size(), outcome.shown.size());
    for (std::size_t k = 0; k < outcome.shown.size(); ++k) {
        EXPECT_EQ(window_->get_cards()[k], cards[outcome.shown[k]]) << "row " << k;
    }
    EXPECT_EQ(window_->get_result_count(), static_cast<int>(outcome.shown.size()));
    EXPECT_EQ(window_->get_archived_hidden_count(), static_cast<int>(outcome.hidden));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncViewRace,
    ::testing::Values(
        ViewRace{"nothing", {}},
        ViewRace{"search_typed", [](MainWindow& window, DashboardContext&) { window.raise_search_changed("an"); }},
        ViewRace{"tab_changed",
                 [](MainWindow& window, DashboardContext&) {
                     window.raise_tab_clicked(static_cast<int>(ViewMode::ByShipDate));
                 }},
        ViewRace{"status_chip_picked",
                 [](MainWindow& window, DashboardContext&) { window.raise_status_chip_clicked(1); }},
        ViewRace{"card_archived",
                 [](MainWindow& window, DashboardContext&) { window.raise_archive_card_clicked(0); }},
        ViewRace{"card_archived_for_good",
                 [](MainWindow& window, DashboardContext& context) {
                     archive_for_good(window, context, 1);
                     apply_filters(context);
                 }},
        ViewRace{"archive_changed_behind_the_rows",
                 [](MainWindow& window, DashboardContext& context) {
                     context.state.archive.archive_card(window.get_cards()[0].card_id, context.now_seconds());
                     context.state.archive.archive_now(window.get_cards()[0].card_id);
                 }},
        ViewRace{"card_details_opened",
                 [](MainWindow& window, DashboardContext&) { window.raise_toggle_card_details(2); }},
        ViewRace{"model_row_replaced",
                 [](MainWindow& window, DashboardContext&) {
                     auto row = window.get_cards()[0];
                     row.details_open = !row.details_open;
                     window.set_cards_row(0, row);
                 }},
        // The same views, left as they were: the pass made for them holds.
        ViewRace{"searching", {},
                 [](MainWindow& window, DashboardContext&) { window.raise_search_changed("lens"); }},
        ViewRace{"status_filtered", {},
                 [](MainWindow& window, DashboardContext&) { window.raise_status_chip_clicked(1); }},
        ViewRace{"archived_shown", {},
                 [](MainWindow& window, DashboardContext& context) {
                     archive_for_good(window, context, 0);
                     window.raise_status_chip_clicked(static_cast<int>(status_chip_labels().size()));
                 }},
        ViewRace{"archived_hidden", {},
                 [](MainWindow& window, DashboardContext& context) {
                     archive_for_good(window, context, 0);
                     apply_filters(context);
                 }},
        ViewRace{"recipient_grid", {},
                 [](MainWindow& window, DashboardContext& context) {
                     context.state.tabs[static_cast<std::size_t>(ViewMode::ByRecipient)].show_grid();
                     window.raise_tab_clicked(static_cast<int>(ViewMode::ByRecipient));
                 }},
        ViewRace{"product_group", {},
                 [](MainWindow& window, DashboardContext&) {
                     window.raise_tab_clicked(static_cast<int>(ViewMode::ByProductShipped));
                 }}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The file in the older writer's array form: a save rewrites it as objects,
// so the text tells whether the landing saved.
std::string array_form(const auto& records) {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, record] : records) {
        document[key] = {archive_state_name(record.state),
                         record.archived_at ? nlohmann::json(*record.archived_at) : nlohmann::json(nullptr),
                         record.auto_archived, record.manual_unarchive_override};
    }
    return document.dump();
}

struct ArchiveCase {
    const char* name;
    /** The card's status at start-up; none: the result brings the card. */
    std::optional<std::string> first_status;
    /** What the user did to the card before the result. */
    std::function<void(ArchiveStore&, std::int64_t now)> before;
    std::string result_status;
    ArchiveRecord expected;
    bool saves;
};

constexpr std::int64_t start_time = 1'734'180'000;

class SyncArchiveStates : public SyncLanding, public ::testing::WithParamInterface<ArchiveCase> {};

TEST_P(SyncArchiveStates, AreWhatTheStoreRulesGive) {
    const auto& param = GetParam();
    client_->cards = {card("other", "olga", "Delivered")};
    if (param.first_status) client_->cards.push_back(card("k", "kim", *param.first_status));
    start();
    receiver_ = make_sync_result_receiver(context_, std::nullopt, false);
    ASSERT_EQ(context_->now_seconds(), start_time);
    if (param.before) {
        param.before(context_->state.archive, start_time);
        quietly([&] {
            show_archive_states(*context_, context_->card_list.all_cards);
            apply_filters(*context_);
        });
    }
    const auto before_text = array_form(context_->state.archive.records());
    {
        std::ofstream out(archive_path_, std::ios::trunc);
        out << before_text;
    }

    now_ += seconds(60);
    auto land = build_on_sync_thread(receiver_, {card("other", "olga", "Delivered"), card("k", "kim", param.result_status)});
    ASSERT_TRUE(land);
    quietly([&] { land(); });

    const auto record = context_->state.archive.record_of("k");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record, param.expected);
    const CardData* row = find_card(*context_, "k");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->archive_state, static_cast<int>(param.expected.state));
    EXPECT_EQ(find_card(*context_, "other")->archive_state, static_cast<int>(ArchiveState::Active));
    EXPECT_EQ(archive_file() != before_text, param.saves);
    EXPECT_EQ(ArchiveStore::load(archive_path_).records(), context_->state.archive.records());
}

const ArchiveRecord to_be_archived_now{ArchiveState::ToBeArchived, start_time + 60, true, false};
// Start-up archives at once what a sync would only mark.
const ArchiveRecord archived_at_start{ArchiveState::Archived, start_time, true, false};
const ArchiveRecord kept_active{ArchiveState::Active, std::nullopt, false, true};

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncArchiveStates,
    ::testing::Values(
        ArchiveCase{"new_card", std::nullopt, {}, "Delivered", ArchiveRecord{}, true},
        ArchiveCase{"new_returned_card", std::nullopt, {}, "Returned", to_be_archived_now, true},
        ArchiveCase{"unchanged_active", "Delivered", {}, "In Transit", ArchiveRecord{}, false},
        ArchiveCase{"becomes_returned", "Delivered", {}, "Returned", to_be_archived_now, true},
        ArchiveCase{"returned_stays_archived", "Returned", {}, "Returned", archived_at_start, false},
        ArchiveCase{"undo_then_sync_archives_again", "Returned",
                    [](ArchiveStore& store, std::int64_t) { store.undo_archive("k"); }, "Returned", to_be_archived_now,
                    true},
        ArchiveCase{"manual_unarchive_override", "Returned",
                    [](ArchiveStore& store, std::int64_t) { store.unarchive_card("k"); }, "Returned", kept_active,
                    false},
        ArchiveCase{"manual_pending_archive_stays", "Delivered",
                    [](ArchiveStore& store, std::int64_t now) { store.archive_card("k", now); }, "Delivered",
                    ArchiveRecord{ArchiveState::ToBeArchived, start_time, false, false}, false},
        ArchiveCase{"archived_stays", "Delivered",
                    [](ArchiveStore& store, std::int64_t now) {
                        store.archive_card("k", now);
                        store.archive_now("k");
                    },
                    "In Transit", ArchiveRecord{ArchiveState::Archived, start_time, false, false}, false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A result that keeps a card's very record skips its look-up in the archive
// store only while the store is as it was: a change the user made there
// between two results is followed, and so is a new status.
TEST_F(SyncLanding, ArchiveStatesFollowTheStoreAcrossResultsThatKeepTheirRecords) {
    client_->cards = {card("other", "olga", "Delivered"), card("k", "kim", "Returned")};
    start();
    receiver_ = make_sync_result_receiver(context_, std::nullopt, false);
    ArchiveStore& archive = context_->state.archive;
    const auto land = [&](const std::string& status) {
        auto built = build_on_sync_thread(receiver_, {card("other", "olga", "Delivered"), card("k", "kim", status)});
        ASSERT_TRUE(built);
        quietly([&] { built(); });
    };
    const auto user_changes = [&](const std::function<void()>& change) {
        change();
        quietly([&] { show_archive_states(*context_, context_->card_list.all_cards); });
    };
    const auto shown = [&] { return static_cast<ArchiveState>(find_card(*context_, "k")->archive_state); };

    for (int pass = 0; pass < 2; ++pass) {
        land("Returned");
        EXPECT_EQ(shown(), ArchiveState::Archived) << "archived at start-up, pass " << pass;
    }
    user_changes([&] { archive.unarchive_card("k"); });
    for (int pass = 0; pass < 2; ++pass) {
        land("Returned");
        EXPECT_EQ(shown(), ArchiveState::Active) << "kept out of the archive, pass " << pass;
    }
    user_changes([&] { archive.undo_archive("k"); });
    for (int pass = 0; pass < 2; ++pass) {
        land("Returned");
        EXPECT_EQ(shown(), ArchiveState::ToBeArchived) << "archived again, pass " << pass;
    }
    land("In Transit");
    EXPECT_EQ(shown(), ArchiveState::ToBeArchived) << "an automatic archive stays";
    EXPECT_EQ(archive.record_of("k"), (ArchiveRecord{ArchiveState::ToBeArchived, context_->now_seconds(), true, false}));
    EXPECT_EQ(static_cast<ArchiveState>(find_card(*context_, "other")->archive_state), ArchiveState::Active);

    // The store alone changed (the card's wait is over), the row did not:
    // the next pass over the very same records shows what the store says.
    const auto now = context_->now_seconds();
    apply_shipment_statuses(*context_, context_->card_list.all_cards, now);
    archive.promote_due_archives(now + archive_promotion_seconds);
    ASSERT_EQ(shown(), ArchiveState::ToBeArchived);
    apply_shipment_statuses(*context_, context_->card_list.all_cards, now + archive_promotion_seconds);
    EXPECT_EQ(shown(), ArchiveState::Archived);
}

// A card archived by hand, as a user does it: twice, undone, archived again,
// then through results that keep its record (built off the UI thread), a
// failed pass and a restart. It stays archived, with one record.
TEST_F(SyncLanding, ACardArchivedByHandStaysArchivedOnceThroughResultsAndARestart) {
    const std::vector<CardSnapshot> cards{card("a", "ann", "Delivered"), card("b", "bob", "In Transit")};
    client_->cards = cards;
    start();
    receiver_ = make_sync_result_receiver(context_, std::nullopt, false);
    const auto land = [&] {
        auto built = build_on_sync_thread(receiver_, cards);
        ASSERT_TRUE(built);
        quietly([&] { built(); });
    };
    const auto archive_b = [&] { quietly([&] { window_->raise_archive_card_clicked(row_of("b")); }); };
    const auto state_of_b = [&] { return context_->state.archive.archive_state_of("b"); };

    archive_b();
    archive_b();
    EXPECT_EQ(state_of_b(), ArchiveState::ToBeArchived);
    quietly([&] { window_->raise_undo_clicked(); });
    EXPECT_EQ(state_of_b(), ArchiveState::Active) << "set back";
    archive_b();
    for (int pass = 0; pass < 2; ++pass) {
        land();
        EXPECT_EQ(state_of_b(), ArchiveState::ToBeArchived) << "pass " << pass;
        EXPECT_EQ(window_->get_cards()[static_cast<std::size_t>(row_of("b"))].archive_state,
                  static_cast<int>(ArchiveState::ToBeArchived));
    }
    quietly([&] { receiver_.on_sync_status(connection_status::disconnected); });
    EXPECT_EQ(state_of_b(), ArchiveState::ToBeArchived) << "a failed pass";

    // A restart finds the card pending at the last run and archives it.
    start();
    EXPECT_EQ(context_->state.archive.archive_state_of("b"), ArchiveState::Archived);
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(context_->state.archive.records().count("b"), 1u);
    EXPECT_EQ(context_->state.archive.archive_state_of("a"), ArchiveState::Active);
}

}  // namespace
}  // namespace parvelo
