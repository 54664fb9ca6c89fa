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
namespace {

// Copied over the rows already there, whose strings keep their storage.
// Rows a shorter list does not need wait in `spare` for a longer one rather
// than being freed: a search that hides most cards would otherwise free
// thousands of rows only to allocate them again at the next keystroke.
void copy_rows_at(const std::vector<CardData>& rows, const std::vector<std::size_t>& indices,
                  std::vector<CardData>& into, std::vector<CardData>& spare) {
    while (into.size() > indices.size()) {
        spare.push_back(std::move(into.back()));
        into.pop_back();
    }
    for (std::size_t i = 0; i < into.size(); ++i) into[i] = rows[indices[i]];
    into.reserve(indices.size());
    for (std::size_t i = into.size(); i < indices.size(); ++i) {
        if (spare.empty()) {
            into.push_back(rows[indices[i]]);
        } else {
            into.push_back(std::move(spare.back()));
            spare.pop_back();
            into.back() = rows[indices[i]];
        }
    }
}

}  // namespace

void apply_filters(DashboardContext& context) {
    MainWindow& window = *context.window;
    const auto& state = context.state;
    const auto& tab = state.current_tab_state();
    const auto mode = state.current_tab;
    std::cerr << "[apply_filters] mode=" << view_mode_name(mode) << " all_cards=" << context.all_cards.size()
              << " search=" << debug_quote(tab.search_text) << " status_filters=" << quoted_set_for_log(tab.status_filter)
              << " purpose_filters=" << quoted_set_for_log(tab.purpose_filter)
              << " show_archived=" << (tab.show_archived ? "true" : "false") << '\n';

    // A pass made before the window for this view over these very rows is
    // this pass, with its cards already copied.
    auto prepared = std::exchange(context.prepared_shown, std::nullopt);
    const bool take_prepared = prepared && prepared->all_cards_revision == context.all_cards.revision() &&
                               prepared->mode == mode && prepared->tab == tab;
    auto outcome = take_prepared
                       ? std::move(prepared->outcome)
                       : filter_card_rows(std::as_const(context.all_cards).rows(), context.product_refs, tab, mode);

    std::cerr << "[apply_filters] after_search=" << outcome.after_search << " after_status=" << outcome.after_status
              << " after_purpose=" << outcome.after_purpose << " after_archive=" << outcome.after_archive
              << " hidden=" << outcome.hidden << '\n';

    window.set_archived_hidden_count(static_cast<int>(outcome.hidden));
    window.set_show_archived(tab.show_archived);
    std::cerr << "[apply_filters] filtered_cards=" << outcome.after_archive << " (after_archive=" << outcome.after_archive
              << " mapped back to CardData)\n";

    switch (outcome.layout) {
    case CardListLayout::List:
        window.set_grid_view(false);
        window.set_group_cards_view(false);
        break;
    case CardListLayout::Group:
        window.set_grid_view(false);
        window.set_group_cards_view(true);
        if (outcome.breadcrumb) window.set_breadcrumb_label(*outcome.breadcrumb);
        break;
    case CardListLayout::Grid: {
        window.set_grid_view(true);
        window.set_recipient_grid_view(outcome.recipient_grid);
        window.set_group_cards_view(false);
        if (outcome.recipient_grid) {
            window.set_recipient_tiles(std::move(outcome.recipient_tiles));
            window.set_recipient_tile_count(outcome.recipient_grid_rows);
        } else {
            std::vector<ProductTileData> tiles;
            tiles.reserve(outcome.product_tiles.size());
            for (auto& tile : outcome.product_tiles) {
                ProductTileData row;
                row.name = std::move(tile.name);
                row.archived = tile.archived;
                tiles.push_back(std::move(row));
            }
            window.set_products(std::move(tiles));
        }
        break;
    }
    }
    window.set_result_count(static_cast<int>(outcome.shown.size()));
    window.set_cards_hidden_by_filters(outcome.total > 0 && outcome.shown.empty());
    // A pass that changes nothing leaves the model alone without copying
    // every row, and, when neither the cards nor the model moved since the
    // last pass, without comparing them either.
    const auto& cards = std::as_const(context.all_cards).rows();
    const auto& last = context.last_shown;
    const bool same_as_last = last && last->all_cards_revision == context.all_cards.revision() &&
                              last->model_revision == window.cards_revision() && last->indices == outcome.shown;
    const auto& current = window.get_cards();
    const bool unchanged = same_as_last || (current.size() == outcome.shown.size() &&
                                            std::equal(outcome.shown.begin(), outcome.shown.end(), current.begin(),
                                                       [&](std::size_t i, const CardData& row) { return cards[i] == row; }));
    if (!unchanged) {
        auto& next = context.shown_buffer;
        if (take_prepared) {
            next = std::move(prepared->rows);
        } else {
            copy_rows_at(cards, outcome.shown, next, context.spare_rows);
        }
        window.set_cards_reusing(std::move(next), next);
    }
    context.last_shown = DashboardContext::ShownCards{context.all_cards.revision(), window.cards_revision(),
                                                      std::move(outcome.shown)};
}

void rebuild_status_chips(DashboardContext& context) {
    const auto& tab = context.state.current_tab_state();
    auto chips = status_filter_rows(tab.status_filter);
    chips.push_back({"Show archived", status_chip_color, tab.show_archived});
    // Every purpose any card has, archived or not, coloured like its first card.
    std::map<std::string, Rgba> purposes;
    for (const auto& row : std::as_const(context.all_cards)) {
        if (!row.purpose.empty()) purposes.try_emplace(row.purpose, row.purpose_color);
    }
    for (const auto& [purpose, colour] : purposes) {
        chips.push_back({purpose, colour, tab.purpose_filter.contains(purpose)});
    }
    context.window->set_status_filters(std::move(chips));
}

void refresh_products_grid(DashboardContext& context, bool filtered) {
    const auto current = context.current_client();
    if (!current->store) return;
    auto products = current->store->list_products();
    if (!products || products->empty()) {
        if (!filtered) apply_filters(context);
        return;
    }
    // The cards with a chip of each name (ASCII case folded), counted in one
    // pass over the cards instead of one per product; a card counts once per name.
    std::unordered_map<std::string, int> cards_by_name;
    std::vector<std::string> names;
    for (const auto& row : std::as_const(context.all_cards)) {
        names.clear();
        for (const auto& chip : row.product_badges) names.push_back(ascii_lower(chip.name));
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (auto& name : names) ++cards_by_name[std::move(name)];
    }
    std::vector<ProductTileData> tiles;
    tiles.reserve(products->size());
    for (auto& product : *products) {
        ProductTileData tile;
        const auto counted = cards_by_name.find(ascii_lower(product.name));
        tile.card_count = counted == cards_by_name.end() ? 0 : counted->second;
        tile.image_url = product.image_url.value_or("");
        tile.name = std::move(product.name);
        tile.product_id = std::move(product.product_id);
        tiles.push_back(std::move(tile));
    }
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const ProductTileData& a, const ProductTileData& b) { return less_ignoring_case(a.name, b.name); });
    context.window->set_products(std::move(tiles));
}

void restore_tab_view(DashboardContext& context) {
    auto& tab = context.state.current_tab_state();
    if (is_grid_mode(context.state.current_tab) && tab.never_shown()) tab.show_grid();
    context.window->set_search_text(tab.search_text);
    rebuild_status_chips(context);
    apply_filters(context);
}

}  // namespace parvelo
