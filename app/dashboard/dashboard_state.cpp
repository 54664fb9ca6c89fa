/*
 * Holds the rules by which user actions change the dashboard's view state; nothing here draws or
 * filters. The search, filter, archived and group setters write to the tab that current_tab picks,
 * so a tab must be selected before its state is changed, and each tab keeps its own values while
 * another is in front. The refresh book is separate from the tabs and is keyed by card id.
 */
#include "app/dashboard/dashboard_state.h"

#include <algorithm>

namespace parvelo {

const char* view_mode_name(ViewMode mode) {
    switch (mode) {
    case ViewMode::ByStatusUpdated: return "ByStatusUpdated";
    case ViewMode::ByShipDate: return "ByShipDate";
    case ViewMode::ByRecipient: return "ByRecipient";
    case ViewMode::ByProductShipped: return "ByProductShipped";
    }
    return "ByStatusUpdated";
}

bool is_grid_mode(ViewMode mode) { return mode == ViewMode::ByRecipient || mode == ViewMode::ByProductShipped; }

DashboardState::DashboardState(ArchiveStore archive_store) : archive(std::move(archive_store)) {}

ViewMode DashboardState::select_tab(int index) {
    // The clamp keeps current_tab a valid index into the four tabs: -1 gives tab 0 and 7 gives tab
    // 3.
    current_tab = static_cast<ViewMode>(std::clamp(index, 0, 3));
    return current_tab;
}

void DashboardState::set_search_text(const std::string& text) { current_tab_state().search_text = text; }

void DashboardState::set_selected_id(const std::string& id) {
    auto& tab = current_tab_state();
    tab.selected_id = id;
    // A unit belongs to the group it was chosen in.
    tab.selected_unit.reset();
    tab.open_group();
}

void DashboardState::toggle_status_filter(const std::string& status) {
    auto& filter = current_tab_state().status_filter;
    // erase returns how many entries it removed, so 0 means the status was not set and is added.
    if (!filter.erase(status)) filter.insert(status);
}

void DashboardState::toggle_purpose_filter(const std::string& purpose) {
    auto& filter = current_tab_state().purpose_filter;
    if (!filter.erase(purpose)) filter.insert(purpose);
}

void DashboardState::toggle_show_archived() {
    auto& tab = current_tab_state();
    tab.show_archived = !tab.show_archived;
}

CardRefreshStatus DashboardState::refresh_status_of(const std::string& card_id) const {
    const auto found = refresh.find(card_id);
    return found == refresh.end() ? CardRefreshStatus::Idle : found->second;
}

void DashboardState::set_refresh_status(const std::string& card_id, CardRefreshStatus status) {
    if (status == CardRefreshStatus::Idle) {
        // Idle is stored as absence, so the book holds just waiting and failed cards.
        refresh.erase(card_id);
    } else {
        refresh[card_id] = status;
    }
}

void DashboardState::end_refreshes(bool pass_succeeded) {
    if (pass_succeeded) {
        refresh.clear();
        return;
    }
    for (auto& [card_id, status] : refresh) status = CardRefreshStatus::Failed;
}

bool DashboardState::any_refresh_waiting() const {
    return std::any_of(refresh.begin(), refresh.end(),
                       [](const auto& entry) { return entry.second == CardRefreshStatus::Refreshing; });
}

// The order matters: one press undoes one thing, the search before the open group, and presses are
// counted only when neither is left.
BackAction DashboardState::handle_back(bool search_has_focus, Clock::time_point now) {
    if (search_has_focus) return BackAction::None;
    auto& tab = current_tab_state();
    if (!tab.search_text.empty()) {
        tab.search_text.clear();
        return BackAction::SearchCleared;
    }
    if (tab.group_open()) {
        tab.close_group();
        return BackAction::DetailClosed;
    }
    if (last_back_press) {
        // A time earlier than the stored press counts as zero elapsed. Presses at 0 and 500 ms
        // return to the first tab; at 0 and 501 ms the second one arms again.
        const auto since = std::max(now - *last_back_press, Clock::duration::zero());
        if (since <= std::chrono::milliseconds(500)) {
            // Forgetting the press makes a third quick one start a new pair.
            last_back_press.reset();
            current_tab = ViewMode::ByStatusUpdated;
            return BackAction::ReturnedToFirstTab;
        }
    }
    last_back_press = now;
    return BackAction::BackArmed;
}

}  // namespace parvelo
