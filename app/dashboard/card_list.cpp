/*
 * Turns the loaded cards and the current tab's state into what the window shows. The chip row and
 * the catalogue's product tiles are built here, while filtering is handed to the card list's
 * `show_view`. Product names come from the client's store but their counts from `all_cards`, so
 * the cards must be loaded before the grid is refreshed.
 */
#include "app/dashboard/card_list.h"

#include "common/text/case.h"
#include "common/text/debug_quote.h"

#include "app/dashboard/card_filters.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/card_text.h"
#include "app/ui/main_window.h"
#include "service/db/sqlite_store.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace parvelo {
void apply_filters(DashboardContext& context) { context.card_list.show_view(context); }

void rebuild_status_chips(DashboardContext& context) {
    const auto& tab = context.state.current_tab_state();
    auto chips = status_filter_rows(tab.status_filter);
    chips.push_back({"Show archived", status_chip_color, tab.show_archived});
    // Every purpose any card has, archived or not, coloured like its first card.
    std::map<std::string_view, Rgba> purposes;
    // The keys are views into the rows' own strings, so `all_cards` must not change until the
    // chips have copied them below.
    for (const auto& row : context.card_list.all_cards) {
        if (!row.purpose.empty()) purposes.try_emplace(row.purpose, row.purpose_color);
    }
    for (const auto& [purpose, colour] : purposes) {
        chips.push_back({std::string(purpose), colour, tab.purpose_filter.contains(purpose)});
    }
    context.window->set_status_filters(std::move(chips));
}

void refresh_products_grid(DashboardContext& context, bool filtered) {
    const auto current = context.current_client();
    if (!current->store) return;
    auto products = current->store->list_products();
    // A failed listing is treated like an empty catalogue.
    if (!products || products->empty()) {
        if (!filtered) apply_filters(context);
        return;
    }
    // The cards with a chip of each name (ASCII case folded), counted in one
    // pass over the cards instead of one per product; a card counts once per name.
    std::unordered_map<std::string, int> cards_by_name;
    std::vector<std::string> names;
    for (const auto& row : context.card_list.all_cards) {
        names.clear();
        for (const auto& chip : row.product_badges) names.push_back(ascii_lower(chip.name));
        // `unique` drops only adjacent equals, hence the sort: a card with chips "Mug", "Pen" and
        // "mug" adds one to "mug" and one to "pen".
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (auto& name : names) ++cards_by_name[std::move(name)];
    }
    std::vector<ProductTileData> tiles;
    tiles.reserve(products->size());
    for (auto& product : *products) {
        ProductTileData tile;
        // The lookup reads `product.name`, so it has to come before the name is moved into the
        // tile.
        const auto counted = cards_by_name.find(ascii_lower(product.name));
        tile.card_count = counted == cards_by_name.end() ? 0 : counted->second;
        tile.image_url = product.image_url.value_or("");
        tile.name = std::move(product.name);
        tile.product_id = std::move(product.product_id);
        tiles.push_back(std::move(tile));
    }
    // Names that differ only in case keep the order the store listed them in.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const ProductTileData& a, const ProductTileData& b) { return less_ignoring_case(a.name, b.name); });
    context.window->set_products(std::move(tiles));
}

void restore_tab_view(DashboardContext& context) {
    auto& tab = context.state.current_tab_state();
    // Must precede the filter pass, which reads this tab state to choose the layout.
    if (is_grid_mode(context.state.current_tab) && tab.never_shown()) tab.show_grid();
    context.window->set_search_text(tab.search_text);
    rebuild_status_chips(context);
    apply_filters(context);
}

}  // namespace parvelo
