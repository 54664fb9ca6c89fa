#pragma once
/** The search, filters and per-tab sort of the card list, and the recipient
 *  and product grids, computed over `CardView` records without touching the
 *  window. `apply_filters` (card_list.h) writes the outcome into the window. */
#include "app/dashboard/card_view.h"
#include "app/dashboard/dashboard_state.h"
#include "app/ui/row_records.h"

#include <string>

#include <cstddef>
#include <set>
#include <vector>

namespace parvelo {

/** True when a goes before b on the tab `mode`; ties fall to the card id. */
[[nodiscard]] bool less_by_mode(ViewMode mode, const CardView& a, const CardView& b);

/** A tile (or letter heading) of the recipient grid: the window's own record,
 *  which holds nothing but texts and numbers. */
using RecipientTile = RecipientTileData;

struct ProductNameTile {
    std::string name;
    bool archived = false;

    friend bool operator==(const ProductNameTile&, const ProductNameTile&) = default;
};

enum class CardListLayout { List, Group, Grid };

struct FilterOutcome {
    /** Indices into the views, in the order the rows are shown. */
    std::vector<std::size_t> shown;
    std::size_t total = 0;
    std::size_t after_search = 0;
    std::size_t after_status = 0;
    std::size_t after_purpose = 0;
    std::size_t after_archive = 0;
    std::size_t hidden = 0;  // archived cards the archive step removed
    CardListLayout layout = CardListLayout::List;
    bool recipient_grid = false;          // meaningful in the grid layout only
    std::optional<std::string> breadcrumb;    // set for an open group with a selection
    std::vector<RecipientTile> recipient_tiles;  // the recipient grid only
    int recipient_grid_rows = 0;
    std::vector<ProductNameTile> product_tiles;  // the product grid only
};

/** Runs the search, status, purpose and archive filters of `tab`, sorts the
 *  survivors for `mode` and chooses what the card area shows. Every card is
 *  itself: the outcome names views by index, so cards that share a name or a
 *  status are never confused. */
[[nodiscard]] FilterOutcome filter_views(const std::vector<CardView>& views, const TabState& tab, ViewMode mode);

/** The letter of a recipient tile: the first character, ASCII a-z upper-cased, "?" when empty. */
[[nodiscard]] std::string recipient_letter(const std::string& name);

/** {"a", "b"}: each text quoted, for the log. */
[[nodiscard]] std::string quoted_set_for_log(const std::set<std::string, std::less<>>& texts);

/** Whether the lower-case form of `text` contains `lower_query` (already lower-cased). */
[[nodiscard]] bool contains_ignoring_case(std::string_view text, std::string_view lower_query);

}  // namespace parvelo
