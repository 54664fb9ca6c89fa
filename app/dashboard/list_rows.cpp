/*
 * Builds the rows and tiles that the dashboard shows from records, views and catalogue entries.
 * The functions share no state: each walks its input once or twice and returns a fresh list, so
 * they can be called in any order. Most of the care goes into order and duplicates, since some
 * results follow the order of the rows and others that of the views. Lookup matches are the
 * exception to copying: they point into the caller's products.
 */
#include "app/dashboard/list_rows.h"

#include "common/text/case.h"

#include "app/dashboard/card_rows.h"
#include "app/dashboard/card_text.h"
#include "integrations/github/project_row_mapper.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace parvelo {

std::vector<std::string> collect_purpose_options(const std::vector<SelectOption>& options) {
    std::vector<std::string> names;
    names.reserve(options.size());
    for (const auto& option : options) names.push_back(option.name);
    return names;
}

std::vector<PurposeOptionData> option_colour_rows(const std::vector<SelectOption>& options) {
    std::vector<PurposeOptionData> rows;
    rows.reserve(options.size());
    for (const auto& option : options) rows.push_back({option.name, option.id, purpose_color(option.color)});
    return rows;
}

std::vector<StatusChipData> collect_status_chips() {
    // An empty selection gives the status rows with none chosen; the archive switch is appended,
    // so it comes last.
    auto chips = status_filter_rows({});
    chips.push_back({"Show archived", status_chip_color, false});
    return chips;
}

std::vector<CardData> entries_of_card(const std::vector<CardData>& rows, const std::string& card_id) {
    std::vector<CardData> result;
    for (const auto& row : rows) {
        if (row.card_id == card_id) result.push_back(row);
    }
    return result;
}

std::vector<CardData> cards_matching_views(const std::vector<CardData>& rows, const std::vector<CardView>& views) {
    // The set holds string views, not copies, of the ids in `views`, which outlives it here.
    std::unordered_set<std::string_view> ids;
    for (const auto& view : views) ids.insert(view.card_id);
    std::vector<CardData> result;
    // Walking the rows instead of the views keeps the rows' order and yields a row once even when
    // several views name its card.
    for (const auto& row : rows) {
        if (ids.contains(row.card_id.view())) result.push_back(row);
    }
    return result;
}

std::vector<CardData> cards_for_views(const std::vector<CardView>& views, const std::vector<CardData>& rows) {
    std::unordered_map<std::string_view, const CardData*> first;
    // `try_emplace` leaves an existing entry alone, so the first row of a card wins. With plain
    // assignment the last one would.
    for (const auto& row : rows) first.try_emplace(row.card_id.view(), &row);
    std::vector<CardData> result;
    for (const auto& view : views) {
        // Two views with the same card id give the row twice, one copy for each view.
        if (const auto it = first.find(view.card_id); it != first.end()) result.push_back(*it->second);
    }
    return result;
}

std::set<std::string, std::less<>> groups_without_active_cards(const std::map<std::string, bool>& groups) {
    std::set<std::string, std::less<>> names;
    for (const auto& [name, has_active] : groups) {
        if (!has_active) names.insert(name);
    }
    return names;
}

std::vector<ProductTileData> name_tiles(const std::vector<std::string>& sorted_names,
                                        const std::set<std::string, std::less<>>& inactive) {
    std::vector<ProductTileData> tiles;
    tiles.reserve(sorted_names.size());
    for (const auto& name : sorted_names) {
        // `product_id` is not set here: these tiles stand for a name, not for a stored product.
        ProductTileData tile;
        tile.name = name;
        tile.archived = inactive.contains(name);
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

std::vector<ProductTileData> product_tile_rows(const std::vector<CatalogueEntry>& entries) {
    std::vector<ProductTileData> tiles;
    tiles.reserve(entries.size());
    for (const auto& entry : entries) {
        ProductTileData tile;
        // A missing image becomes the empty string, because the tile has no separate state for
        // "none".
        tile.image_url = entry.image_url.value_or("");
        tile.name = entry.name;
        tile.product_id = entry.product_id;
        tile.card_count = entry.card_count;
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

std::vector<SerialUnitData> serial_unit_rows(const std::vector<SerialInstance>& units) {
    std::vector<SerialUnitData> rows;
    rows.reserve(units.size());
    // A unit that is assigned to no card gets an empty card id.
    for (const auto& unit : units) rows.push_back({unit.assigned_card_id.value_or(""), unit.serial_id, unit.state});
    return rows;
}

std::vector<RecipientPickerData> collect_picker_rows(const std::vector<RecipientOption>& recipients,
                                                     const std::optional<std::string>& lower_query) {
    std::vector<RecipientPickerData> rows;
    for (const auto& recipient : recipients) {
        if (recipient.has_shopify_customer) continue;
        // Only the key is lower-cased here, so a query with capitals would miss keys it should
        // find. The query's blanks count: " lee" matches "Ann Lee" but " ann" does not.
        if (lower_query && !lower_query->empty() && unicode_lower(recipient.key).find(*lower_query) == std::string::npos) {
            continue;
        }
        rows.push_back({recipient.key, recipient.key});
    }
    return rows;
}

std::vector<const Product*> match_lookup_products(const std::vector<Product>& products, const std::string& text) {
    constexpr std::size_t limit = 20;
    std::vector<const Product*> matches;
    const std::string query = unicode_lower(text);
    for (const auto& product : products) {
        // Checked before the comparison, so once 20 matches are held no further name is
        // lower-cased.
        if (matches.size() == limit) break;
        // The result points into `products`, so the caller must keep that vector alive and
        // unchanged while it uses the matches.
        if (query.empty() || unicode_lower(product.name).find(query) != std::string::npos) matches.push_back(&product);
    }
    return matches;
}

std::vector<std::string> split_project_path(std::string_view path) {
    std::vector<std::string> pieces;
    // Two cuts at most, so "team/projects/12/views/3" gives "team", "projects" and the uncut rest
    // "12/views/3".
    while (pieces.size() < 2) {
        const auto slash = path.find('/');
        if (slash == std::string_view::npos) break;
        pieces.emplace_back(path.substr(0, slash));
        path.remove_prefix(slash + 1);
    }
    // Runs even when nothing is left: "a/" gives "a" and "", and an empty path gives one empty
    // piece.
    pieces.emplace_back(path);
    return pieces;
}

}  // namespace parvelo
