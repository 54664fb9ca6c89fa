/*
 * Checks how the dashboard's state moves between tabs, searches, filters, opened groups, card
 * refreshes and back presses. Each test builds its own `DashboardState` and drives it directly, so
 * no window is involved. The back tests pass the time of a press as an argument, which lets them
 * probe the half-second limit to the millisecond without sleeping. Where a test presses more than
 * once the order matters, since a press changes what the next one finds.
 */
#include "app/dashboard/dashboard_state.h"

#include <gtest/gtest.h>

namespace parvelo {
namespace {

using namespace std::chrono_literals;
using Clock = DashboardState::Clock;

TEST(DashboardState, FreshStateStartsOnStatusUpdatedWithEmptyTabs) {
    DashboardState state;
    EXPECT_EQ(state.current_tab, ViewMode::ByStatusUpdated);
    const auto& tab = state.current_tab_state();
    EXPECT_TRUE(tab.search_text.empty());
    EXPECT_TRUE(tab.status_filter.empty());
    EXPECT_TRUE(tab.purpose_filter.empty());
    EXPECT_FALSE(tab.selected_id.has_value());
    EXPECT_FALSE(tab.show_archived);
    EXPECT_FALSE(tab.detail_open.has_value());
    EXPECT_FALSE(state.last_back_press.has_value());
}

TEST(DashboardState, SelectTabClamps) {
    DashboardState state;
    // An index outside the tabs lands on the nearest end: -1 gives the first tab and 9 the last,
    // while 1 and 2 pass unchanged.
    const std::vector<std::pair<int, ViewMode>> cases{{-1, ViewMode::ByStatusUpdated},
                                                      {1, ViewMode::ByShipDate},
                                                      {2, ViewMode::ByRecipient},
                                                      {9, ViewMode::ByProductShipped}};
    for (const auto& [index, mode] : cases) {
        EXPECT_EQ(state.select_tab(index), mode) << index;
        EXPECT_EQ(state.current_tab, mode);
    }
}

TEST(DashboardState, TabsKeepTheirOwnSearchAndFilters) {
    DashboardState state;
    state.select_tab(2);
    state.set_search_text("ann");
    state.toggle_purpose_filter("Research");
    state.select_tab(1);
    // Tab 1 has not been written to, so its empty search and filter show that the calls above
    // reached tab 2 alone.
    EXPECT_TRUE(state.current_tab_state().search_text.empty());
    EXPECT_TRUE(state.current_tab_state().purpose_filter.empty());
    state.select_tab(2);
    EXPECT_EQ(state.current_tab_state().search_text, "ann");
    EXPECT_TRUE(state.current_tab_state().purpose_filter.contains("Research"));
}

TEST(DashboardState, ToggleStatusFilterIsExactText) {
    DashboardState state;
    state.toggle_status_filter("In Transit");
    // The two spellings differ only in case and count as two filters, so the set reaches size 2
    // before the second round of toggles empties it.
    state.toggle_status_filter("in transit");
    EXPECT_EQ(state.current_tab_state().status_filter.size(), 2U);
    state.toggle_status_filter("In Transit");
    state.toggle_status_filter("in transit");
    EXPECT_TRUE(state.current_tab_state().status_filter.empty());
}

TEST(DashboardState, SelectedIdOpensTheGroup) {
    DashboardState state;
    state.select_tab(3);
    state.set_selected_id("Headset");
    EXPECT_EQ(state.current_tab_state().selected_id, std::string("Headset"));
    // `detail_open` is an optional flag: unset on a fresh tab, true once a group is opened, false
    // once a back press closes it.
    EXPECT_EQ(state.current_tab_state().detail_open, true);
    // A unit chosen in one group does not narrow the next.
    state.current_tab_state().selected_unit = SelectedUnit{"p-headset", "HEA-001"};
    EXPECT_TRUE(state.current_tab_state().narrowed_to_unit());
    state.set_selected_id("Cable");
    EXPECT_FALSE(state.current_tab_state().narrowed_to_unit());
}

TEST(DashboardState, RefreshBookEndsWithThePassOutcome) {
    DashboardState state;
    EXPECT_EQ(state.refresh_status_of("c1"), CardRefreshStatus::Idle);
    state.set_refresh_status("c1", CardRefreshStatus::Refreshing);
    state.set_refresh_status("c2", CardRefreshStatus::Failed);
    EXPECT_TRUE(state.any_refresh_waiting());
    // A failed pass fails what waits and keeps what failed before.
    state.end_refreshes(false);
    EXPECT_EQ(state.refresh_status_of("c1"), CardRefreshStatus::Failed);
    EXPECT_EQ(state.refresh_status_of("c2"), CardRefreshStatus::Failed);
    // c3 was never entered in the book; a card without an entry reads as Idle, and a failed pass
    // does not change that.
    EXPECT_EQ(state.refresh_status_of("c3"), CardRefreshStatus::Idle);
    // Both entered cards have failed by now, so a failed card does not count as waiting.
    EXPECT_FALSE(state.any_refresh_waiting());
    // A pass that succeeds refreshed every card.
    state.set_refresh_status("c1", CardRefreshStatus::Refreshing);
    state.end_refreshes(true);
    EXPECT_EQ(state.refresh_status_of("c1"), CardRefreshStatus::Idle);
    EXPECT_EQ(state.refresh_status_of("c2"), CardRefreshStatus::Idle);
    // Success empties the book instead of storing Idle for each card.
    EXPECT_TRUE(state.refresh.empty());
}

TEST(DashboardStateBack, FocusedSearchFieldKeepsItsText) {
    DashboardState state;
    state.set_search_text("x");
    // With the search field focused the press is left alone; without focus the same press would
    // clear the text.
    EXPECT_EQ(state.handle_back(true, Clock::now()), BackAction::None);
    EXPECT_EQ(state.current_tab_state().search_text, "x");
}

TEST(DashboardStateBack, StepsClearSearchThenCloseGroupThenCountPresses) {
    DashboardState state;
    const auto t = Clock::now();
    state.select_tab(2);
    state.set_selected_id("bob");
    state.current_tab_state().selected_unit = SelectedUnit{"", "BOB-1"};
    // A single space is enough to count as search text, so the first press clears it before the
    // group is touched.
    state.set_search_text(" ");
    EXPECT_EQ(state.handle_back(false, t), BackAction::SearchCleared);
    EXPECT_EQ(state.handle_back(false, t), BackAction::DetailClosed);
    EXPECT_EQ(state.current_tab_state().detail_open, false);
    EXPECT_FALSE(state.current_tab_state().selected_id.has_value());
    EXPECT_FALSE(state.current_tab_state().selected_unit.has_value());
    // The two presses before this one came at the same `t` but did work of their own, so they do
    // not count as the first of a pair and this one only arms.
    EXPECT_EQ(state.handle_back(false, t), BackAction::BackArmed);
    // Exactly 500 ms still completes a pair; the next test shows that 501 ms does not.
    EXPECT_EQ(state.handle_back(false, t + 500ms), BackAction::ReturnedToFirstTab);
    EXPECT_EQ(state.current_tab, ViewMode::ByStatusUpdated);
    EXPECT_EQ(state.tabs[2].detail_open, false);  // the tab left behind keeps its contents
    // Only 100 ms after the return this press arms again, so a completed pair is used up.
    EXPECT_EQ(state.handle_back(false, t + 600ms), BackAction::BackArmed);
}

TEST(DashboardStateBack, PressesFurtherApartThanHalfASecondArmAgain) {
    DashboardState state;
    const auto t = Clock::now();
    EXPECT_EQ(state.handle_back(false, t), BackAction::BackArmed);
    EXPECT_EQ(state.handle_back(false, t + 501ms), BackAction::BackArmed);
    // The gap is taken from the latest press: 502 - 501 = 1 ms completes the pair, though the
    // first press lies 502 ms back.
    EXPECT_EQ(state.handle_back(false, t + 502ms), BackAction::ReturnedToFirstTab);
}

TEST(DashboardStateBack, AbsentDetailSkipsTheGroupRule) {
    DashboardState state;
    state.select_tab(3);
    // No group was opened on this tab, so the press goes straight to arming.
    EXPECT_EQ(state.handle_back(false, Clock::now()), BackAction::BackArmed);
}

}  // namespace
}  // namespace parvelo
