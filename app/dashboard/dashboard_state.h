#pragma once
/** The view state of the dashboard window: the current tab and each tab's own
 *  search, filters, archived switch and open group, plus the archive store and
 *  a per-card refresh book. One per window, UI thread only, never persisted. */
#include "app/dashboard/archive_store.h"

#include <string>

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <functional>
#include <set>

namespace parvelo {

enum class ViewMode { ByStatusUpdated = 0, ByShipDate = 1, ByRecipient = 2, ByProductShipped = 3 };

/** "ByStatusUpdated", ...: the names the log lines print. */
[[nodiscard]] const char* view_mode_name(ViewMode mode);
[[nodiscard]] bool is_grid_mode(ViewMode mode);

/** A serial unit of the open product group, whose cards alone the group shows. */
struct SelectedUnit {
    std::string product_id;
    std::string serial_id;

    friend bool operator==(const SelectedUnit&, const SelectedUnit&) = default;
};

struct TabState {
    std::string search_text;
    std::set<std::string, std::less<>> status_filter;
    std::set<std::string, std::less<>> purpose_filter;
    std::optional<std::string> selected_id;  // recipient name or product name of the open group
    bool show_archived = false;
    /** absent: never shown (a grid tab then lists cards); false: grid; true: group open. */
    std::optional<bool> detail_open;
    /** Every filter pass keeps to this unit's cards while the group is open
     *  and the unit stays selected; it goes with the group. */
    std::optional<SelectedUnit> selected_unit;

    [[nodiscard]] bool never_shown() const { return !detail_open.has_value(); }
    [[nodiscard]] bool grid_shown() const { return detail_open == false; }
    [[nodiscard]] bool group_open() const { return detail_open == true; }
    [[nodiscard]] bool narrowed_to_unit() const { return group_open() && selected_unit.has_value(); }
    void show_grid() { detail_open = false; }
    void open_group() { detail_open = true; }
    /** Back to the grid: no group, no unit. */
    void close_group() {
        show_grid();
        selected_id.reset();
        selected_unit.reset();
    }

    friend bool operator==(const TabState&, const TabState&) = default;
};

/** Where a card's refresh stands: none asked or the last one done
 *  (`Idle`), waiting for the sync pass it asked for (`Refreshing`), or that
 *  pass failed (`Failed`). */
enum class CardRefreshStatus { Idle = 0, Refreshing = 1, Failed = 2 };

enum class BackAction { None = 0, SearchCleared = 1, DetailClosed = 2, BackArmed = 3, ReturnedToFirstTab = 4 };

class DashboardState {
public:
    using Clock = std::chrono::steady_clock;

    explicit DashboardState(ArchiveStore archive = {});

    [[nodiscard]] TabState& current_tab_state() { return tabs[static_cast<std::size_t>(current_tab)]; }
    [[nodiscard]] const TabState& current_tab_state() const { return tabs[static_cast<std::size_t>(current_tab)]; }

    /** Clamps to 0..3. */
    ViewMode select_tab(int index);
    void set_search_text(const std::string& text);
    void set_selected_id(const std::string& id);
    void toggle_status_filter(const std::string& status);
    void toggle_purpose_filter(const std::string& purpose);
    void toggle_show_archived();

    /** The refresh book, keyed by card id, is the one record of each card's
     *  refresh; rows show it and are rebuilt from it. A card not in it is `Idle`. */
    [[nodiscard]] CardRefreshStatus refresh_status_of(const std::string& card_id) const;
    void set_refresh_status(const std::string& card_id, CardRefreshStatus status);
    /** A delivered sync pass answers every refresh that waits: a success ends
     *  them all, failures included; a failure leaves each waiting or failed
     *  card `Failed`. */
    void end_refreshes(bool pass_succeeded);
    [[nodiscard]] bool any_refresh_waiting() const;

    /** One step of the back key: leave the focused search field, clear the
     *  search, close the open group, or count presses (two within 500 ms go back
     *  to the first tab). */
    BackAction handle_back(bool search_has_focus, Clock::time_point now);
    BackAction handle_back(bool search_has_focus) { return handle_back(search_has_focus, Clock::now()); }

    std::map<std::string, CardRefreshStatus, std::less<>> refresh;
    /** "Refresh all" waits for the pass it asked for. */
    bool refresh_all_waiting = false;
    std::array<TabState, 4> tabs{};
    ViewMode current_tab = ViewMode::ByStatusUpdated;
    std::optional<Clock::time_point> last_back_press;
    ArchiveStore archive;
    /** The card the recipient picker was opened for. */
    std::string picker_card_id;
};

}  // namespace parvelo
