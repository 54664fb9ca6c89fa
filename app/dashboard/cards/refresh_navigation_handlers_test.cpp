// Refreshing, tabs, search, chips and going back.
#include "app/dashboard/testing/dashboard_fixture.h"

#include "app/connection_status.h"

#include <QAbstractItemModel>

namespace parvelo {
namespace {

using namespace testing_support;

// A delivered pass, as the sync thread's receiver hands it over.
void deliver_pass(DashboardContext& context, const FakeClient& client, bool succeeded) {
    // A failed pass hands over the same cards as a successful one, so the rows are delivered again
    // either way and the status is the one thing that differs between the two.
    on_sync_complete(context, client.list_cards(),
                     succeeded ? connection_status::connected : connection_status::disconnected, "shop", false);
}

// Each tab keeps its own search text: tab 1 opens with an empty one and shows both cards, and
// going back to tab 0 brings its text and its filtered list back.
TEST_F(Dashboard, SearchMatchesNamesProductsAndProductIdsPerTab) {
    auto with_ref = card("b", "bob", "Delivered");
    // The reference carries an id and no second value, so the match on "prod-7" below has to come
    // from the id itself, and from a part of it.
    with_ref.product_refs = {{"prod-77", std::nullopt}};
    client_->cards = {card("a", "alice smith", "In Transit", {"Headset"}), with_ref};
    start();
    // The outer blanks and the capitals must not count, or "  ALICE " would not find "alice
    // smith".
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
    // A tab and, next, a DEL character arrive between two letters. Had either been appended, the
    // text would not be "ab" and card "a" would not match.
    quietly([&] { window_->raise_type_to_search("\t"); });
    quietly([&] { window_->raise_type_to_search("\x7f"); });
    quietly([&] { window_->raise_type_to_search("b"); });
    EXPECT_EQ(window_->get_search_text(), "ab");
    EXPECT_TRUE(window_->get_search_focused());
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    // The typed text went to the tab in use, tab 0; the state of tab 1 stays as it was.
    EXPECT_EQ(context_->state.tabs[1].search_text, "");
}

TEST_F(Dashboard, StatusChipsSelectWhatTheSyncWrites) {
    client_->cards = {card("a", "ann", "Unfulfilled", {}, "Research"), card("b", "bob", "In Transit", {}, "Art"),
                      card("c", "cy", "Delivered")};
    start();
    // The chip indexes used below follow from this order: 0 to 5 are statuses, 6 is "Show
    // archived", and the purposes found on the cards start at 7. "Art" comes before "Research"
    // although the "Research" card is listed first.
    ASSERT_EQ(window_->get_status_filters().size(), 9U);  // 6 + "Show archived" + 2 purposes
    EXPECT_EQ(window_->get_status_filters()[7].label, "Art");
    // The card's status text is "Unfulfilled", yet the chip labelled "Not Shipped" has to find it.
    quietly([&] { window_->raise_status_chip_clicked(0); });  // "Not Shipped"
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(window_->get_status_filters()[0].selected);
    // A second click takes the chip off again. Left on, it would combine with the purpose chip of
    // the next step, and "bob" is in transit.
    quietly([&] { window_->raise_status_chip_clicked(0); });
    quietly([&] { window_->raise_status_chip_clicked(7); });  // purpose "Art"
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    // With 9 chips, index 40 names none of them; the click must leave the filter as it is.
    quietly([&] { window_->raise_status_chip_clicked(40); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    quietly([&] { window_->raise_tab_clicked(1); });
    EXPECT_EQ(shown_ids().size(), 3U);  // another tab keeps its own chips
    // Chip 6 is a switch for the window's archived flag, so two clicks end where they began.
    quietly([&] { window_->raise_status_chip_clicked(6); });
    EXPECT_TRUE(window_->get_show_archived());
    quietly([&] { window_->raise_status_chip_clicked(6); });
    EXPECT_FALSE(window_->get_show_archived());
}

// Walks the grid tabs: tab 2 opens on recipient tiles, choosing a group shows its cards under a
// breadcrumb, and going back returns to the tiles. Tab 3 does the same for products, with one tile
// for each product name.
TEST_F(Dashboard, GridTabsOpenOnTheirGridAndGroupsOpenAndClose) {
    client_->cards = {card("1", "bob", "Delivered", {"Kit"}), card("2", "Amy", "Delivered", {"Headset"})};
    start();
    quietly([&] { window_->raise_tab_clicked(2); });
    EXPECT_TRUE(window_->get_grid_view());
    EXPECT_TRUE(window_->get_recipient_grid_view());
    ASSERT_EQ(window_->get_recipient_tiles().size(), 2U);
    // The tiles are ordered by name, not by the order of the cards: "Amy" belongs to the second
    // card.
    EXPECT_EQ(window_->get_recipient_tiles()[0].name, "Amy");
    EXPECT_EQ(window_->get_recipient_tile_count(), 4);
    context_->state.set_selected_id("bob");  // what the group tile handler does
    // Setting the selected id changes the state alone; the filter pass is what carries it to the
    // window as the group view, the breadcrumb and the shown cards.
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
    // The flash set by the tab change lasts until its timer fires, and the fixture's timers fire
    // when told to.
    timers_.fire_all();
    EXPECT_FALSE(window_->get_tab_switch_flash());
    // The tabs form a ring: next from 3 gives 0, and previous from 0 gives 3.
    quietly([&] { window_->raise_next_tab(); });
    EXPECT_EQ(window_->get_current_tab(), 0);
    quietly([&] { window_->raise_previous_tab(); });
    EXPECT_EQ(window_->get_current_tab(), 3);
}

// Escape undoes one thing per press, in a fixed order: the open picker, then the search, then the
// chips, and last the tab itself. Each step is set up just before the press that should undo it.
TEST_F(Dashboard, EscapeGoesBackOneStepAtATime) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    quietly([&] { window_->raise_tab_clicked(1); });
    window_->set_recipient_picker_open(true);
    quietly([&] { window_->raise_escape_pressed(); });
    EXPECT_FALSE(window_->get_recipient_picker_open());
    // Closing the picker is silent, while the later steps each name in a toast what they did.
    EXPECT_FALSE(window_->get_toast_visible());

    quietly([&] { window_->raise_search_changed("zz"); });
    // The window's text is filled in by hand, so that the empty text expected after Escape shows
    // that it was cleared.
    window_->set_search_text("zz");
    quietly([&] { window_->raise_escape_pressed(); });
    EXPECT_EQ(window_->get_toast_text(), "Search cleared");
    EXPECT_EQ(window_->get_search_text(), "");
    EXPECT_EQ(shown_ids().size(), 1U);

    quietly([&] { window_->raise_status_chip_clicked(3); });
    // The double negative holds when chip 3 is selected, which makes sure that the next Escape has
    // a filter to clear.
    EXPECT_FALSE(window_->get_status_filters()[3].selected == false);
    quietly([&] { window_->raise_escape_pressed(); });
    EXPECT_EQ(window_->get_toast_text(), "Filters cleared");
    EXPECT_FALSE(window_->get_status_filters()[3].selected);
    monotonic_ += milliseconds(500);
    quietly([&] { window_->raise_escape_pressed(); });
    EXPECT_EQ(window_->get_toast_text(), "Back to Status Updated");
    EXPECT_EQ(window_->get_current_tab(), 0);
    ASSERT_FALSE(timers_.pending.empty());
    // The newest pending timer is the one that hides the toast, so firing the timers must take the
    // toast away.
    EXPECT_EQ(timers_.pending.back().delay, milliseconds(1500));
    timers_.fire_all();
    EXPECT_FALSE(window_->get_toast_visible());
}

TEST_F(Dashboard, RefreshAllPromotesDueArchivesBeforeShowingTheirState) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "Delivered")};
    start();
    quietly([&] { window_->raise_archive_card_clicked(row_of("a")); });
    // One second short of the 43200 seconds after which an archived card leaves the list, so the
    // refresh still shows both cards.
    now_ += seconds(43199);
    quietly([&] { window_->raise_refresh_all(); });
    EXPECT_EQ(shown_ids().size(), 2U);
    now_ += seconds(1);  // 43200 s after the archive
    quietly([&] { window_->raise_refresh_all(); });
    // Both clicks asked for a pass, although no result was delivered between them.
    EXPECT_EQ(client_->resync_requests, 2);
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(window_->get_archived_hidden_count(), 1);
    // Busy until the pass asked for has delivered its result.
    EXPECT_EQ(window_->get_refresh_all_label(), "Refreshing...");
    EXPECT_TRUE(window_->get_refresh_all_busy());
    quietly([&] { deliver_pass(*context_, *client_, true); });
    EXPECT_EQ(window_->get_refresh_all_label(), "Refresh all");
    EXPECT_FALSE(window_->get_refresh_all_busy());
    // The delivered pass builds the rows again from the client's cards, and "a" must stay archived
    // through that.
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
}

TEST_F(Dashboard, RefreshFailuresShowAndMarkTheCard) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "Delivered")};
    start();
    // Here the request itself is refused, unlike a pass that starts and fails later. The button
    // and the card must therefore settle at once, without a delivered result.
    client_->sync_result = std::unexpected("offline: no network");
    quietly([&] { window_->raise_refresh_all(); });
    EXPECT_EQ(window_->get_toast_text(), "Could not refresh the cards: the dashboard is not connected.");
    EXPECT_TRUE(window_->get_toast_is_error());
    EXPECT_EQ(window_->get_refresh_all_label(), "Refresh all");
    quietly([&] { window_->raise_refresh_card(row_of("b")); });
    const auto& failed = window_->get_cards()[static_cast<std::size_t>(row_of("b"))];
    EXPECT_TRUE(failed.refresh_failed);
    EXPECT_TRUE(failed.retry_visible);
    EXPECT_FALSE(failed.refreshing);
    EXPECT_EQ(failed.refresh_label, "Refresh");
    // Card "a" is unmarked although "Refresh all" failed before: a refused request for all cards
    // shows a toast and marks no card, while a refused request for one card marks that card.
    EXPECT_FALSE(window_->get_cards()[static_cast<std::size_t>(row_of("a"))].refresh_failed);
    client_->sync_result = {};
    quietly([&] { window_->raise_refresh_card(row_of("b")); });
    EXPECT_FALSE(window_->get_cards()[static_cast<std::size_t>(row_of("b"))].retry_visible);
    quietly([&] { window_->raise_refresh_card(99); });
    // The two requests are both for "b", the refused one included. Row 99 does not exist and adds
    // none, and "Refresh all" is counted apart, in `resync_requests`.
    EXPECT_EQ(client_->sync_requests, 2);
}

TEST_F(Dashboard, ARefreshWaitsForItsPassAndShowsHowItEnded) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "Delivered")};
    start();
    // Looks the row up and copies it anew on each call, because a delivered pass can replace the
    // rows and a kept reference would go stale.
    const auto row = [&](const char* id) { return window_->get_cards().at(static_cast<std::size_t>(row_of(id))); };
    quietly([&] { window_->raise_refresh_card(row_of("b")); });
    EXPECT_EQ(client_->sync_requests, 1);
    EXPECT_TRUE(row("b").refreshing);
    EXPECT_EQ(row("b").refresh_label, "Refreshing...");
    EXPECT_FALSE(row("b").retry_visible);
    EXPECT_FALSE(row("a").refreshing);

    // The pass fails: only the card that asked shows the failure and its Retry chip.
    quietly([&] { deliver_pass(*context_, *client_, false); });
    EXPECT_FALSE(row("b").refreshing);
    EXPECT_TRUE(row("b").refresh_failed);
    EXPECT_TRUE(row("b").retry_visible);
    EXPECT_EQ(row("b").refresh_label, "Refresh");
    EXPECT_FALSE(row("a").refresh_failed);
    // The failure outlives the next rebuild until a pass succeeds.
    quietly([&] { deliver_pass(*context_, *client_, false); });
    EXPECT_TRUE(row("b").retry_visible);

    // Retry: refreshing again, then the pass succeeds and the card is itself again.
    quietly([&] { window_->raise_refresh_card(row_of("b")); });
    EXPECT_TRUE(row("b").refreshing);
    // The Retry chip goes as soon as the retry is asked for, before its result is known.
    EXPECT_FALSE(row("b").retry_visible);
    quietly([&] { deliver_pass(*context_, *client_, true); });
    EXPECT_FALSE(row("b").refreshing);
    EXPECT_FALSE(row("b").refresh_failed);
    EXPECT_FALSE(row("b").retry_visible);
    EXPECT_EQ(row("b").refresh_label, "Refresh");
}

// "Refresh all" makes both cards wait, so the failed pass marks both. The second round shows that
// a successful pass clears the waiting and the earlier failure together.
TEST_F(Dashboard, RefreshAllStaysBusyUntilItsPassEndsAndAFailureMarksEveryCard) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "Delivered")};
    start();
    quietly([&] { window_->raise_refresh_all(); });
    EXPECT_EQ(window_->get_refresh_all_label(), "Refreshing...");
    EXPECT_TRUE(window_->get_refresh_all_busy());
    for (const auto& row : window_->get_cards()) EXPECT_TRUE(row.refreshing) << row.card_id;
    quietly([&] { deliver_pass(*context_, *client_, false); });
    EXPECT_EQ(window_->get_refresh_all_label(), "Refresh all");
    EXPECT_FALSE(window_->get_refresh_all_busy());
    for (const auto& row : window_->get_cards()) EXPECT_TRUE(row.retry_visible) << row.card_id;
    quietly([&] { window_->raise_refresh_all(); });
    quietly([&] { deliver_pass(*context_, *client_, true); });
    EXPECT_FALSE(window_->get_refresh_all_busy());
    for (const auto& row : window_->get_cards()) {
        EXPECT_FALSE(row.refreshing || row.refresh_failed || row.retry_visible) << row.card_id;
    }
}

TEST_F(Dashboard, WithoutSyncPassesARefreshFailsAtOnce) {
    client_->cards = {card("a", "ann", "Delivered")};
    // The fake client now offers no sync passes, so nothing could ever end a wait: the card has to
    // fail without a request being made.
    client_->passes = false;
    start();
    quietly([&] { window_->raise_refresh_card(0); });
    EXPECT_EQ(client_->sync_requests, 0);
    EXPECT_FALSE(window_->get_cards()[0].refreshing);
    EXPECT_TRUE(window_->get_cards()[0].retry_visible);
    // "Refresh all" does its local part and does not wait for a pass.
    quietly([&] { window_->raise_refresh_all(); });
    EXPECT_EQ(client_->resync_requests, 0);
    EXPECT_FALSE(window_->get_refresh_all_busy());
    EXPECT_EQ(window_->get_refresh_all_label(), "Refresh all");
    EXPECT_FALSE(window_->get_cards()[0].refreshing);
}

TEST_F(Dashboard, TheFilterPassSaysWhenItsFiltersHideEveryCard) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "In Transit")};
    start();
    EXPECT_FALSE(window_->get_cards_hidden_by_filters());
    quietly([&] { window_->raise_search_changed("nobody here"); });
    EXPECT_TRUE(shown_ids().empty());
    EXPECT_TRUE(window_->get_cards_hidden_by_filters());
    quietly([&] { window_->raise_search_changed("bob"); });
    EXPECT_FALSE(window_->get_cards_hidden_by_filters());
    // No cards at all is not a filter hiding them.
    client_->cards.clear();
    quietly([&] { deliver_pass(*context_, *client_, true); });
    quietly([&] { window_->raise_search_changed("nobody here"); });
    // The same search hid both cards before; with an empty list the flag stays false.
    EXPECT_FALSE(window_->get_cards_hidden_by_filters());
}

TEST_F(Dashboard, AFilterPassThatChangesNothingUpdatesNoRow) {
    std::vector<CardSnapshot> many;
    // The names run from "n0" to "n6" in turn, so the search for "n3" at the end keeps 7 of the 50
    // cards (3, 10, 17 and so on up to 45).
    for (int i = 0; i < 50; ++i) many.push_back(card("c" + std::to_string(i), "n" + std::to_string(i % 7), "Delivered"));
    client_->cards = many;
    start();
    auto* model = window_->property("cards").value<QAbstractItemModel*>();
    ASSERT_NE(model, nullptr);
    int notifications = 0;
    const auto count = [&notifications] { ++notifications; };
    // The counting starts after the first fill, so that the start-up rows are not counted. It
    // covers changed, inserted, removed and moved rows and a full reset, the ways the model can
    // report an update.
    QObject::connect(model, &QAbstractItemModel::dataChanged, count);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, count);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, count);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, count);
    QObject::connect(model, &QAbstractItemModel::modelReset, count);
    quietly([&] { apply_filters(*context_); });
    // Blanks alone trim to an empty search, and tab 0 is already open, so neither step changes the
    // filter.
    quietly([&] { window_->raise_search_changed("   "); });
    quietly([&] { window_->raise_tab_clicked(0); });
    EXPECT_EQ(notifications, 0);
    // A search that does change the list must be noticed; this proves that the zero above does not
    // come from a counter that hears nothing.
    quietly([&] { window_->raise_search_changed("n3"); });
    EXPECT_GT(notifications, 0);
}

TEST_F(Dashboard, ToggleCardDetailsFlipsEveryEntryOfTheCard) {
    // Both cards have the same recipient, so opening the details must go by card and not by name.
    client_->cards = {card("a", "ann", "Delivered"), card("b", "ann", "Delivered")};
    start();
    quietly([&] { window_->raise_toggle_card_details(row_of("b")); });
    EXPECT_TRUE(window_->get_cards()[static_cast<std::size_t>(row_of("b"))].details_open);
    EXPECT_FALSE(window_->get_cards()[static_cast<std::size_t>(row_of("a"))].details_open);
    quietly([&] { window_->raise_toggle_card_details(row_of("b")); });
    EXPECT_FALSE(window_->get_cards()[static_cast<std::size_t>(row_of("b"))].details_open);
}

}  // namespace
}  // namespace parvelo
