#pragma once
/** The list builders of the window's smaller models: purpose options, the
 *  status chips at start-up, product and name tiles, serial units, recipient
 *  picker rows, product lookup matches, and the card lists a group or a set
 *  of views selects. Pure functions: they read their inputs and return new
 *  lists in the order stated. */
#include "app/card_snapshot.h"
#include "app/dashboard/card_view.h"
#include "app/ui/row_records.h"
#include "service/db/records.h"
#include "service/entities/project_client.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

/** The option names, in the Project's order (the `purpose_options` model). */
[[nodiscard]] std::vector<std::string> collect_purpose_options(const std::vector<SelectOption>& options);

/** The options with their ids and "#rrggbb" colours (the controller's option list). */
[[nodiscard]] std::vector<PurposeOptionData> option_colour_rows(const std::vector<SelectOption>& options);

/** The six status chips and "Show archived", none selected (start-up). */
[[nodiscard]] std::vector<StatusChipData> collect_status_chips();

/** Rows whose `card_id` equals `card_id`. */
[[nodiscard]] std::vector<CardData> entries_of_card(const std::vector<CardData>& rows, const std::string& card_id);

/** The rows, in their order, that some view names by card id. */
[[nodiscard]] std::vector<CardData> cards_matching_views(const std::vector<CardData>& rows,
                                                         const std::vector<CardView>& views);

/** For each view in order, the first row with its card id; views without one are skipped. */
[[nodiscard]] std::vector<CardData> cards_for_views(const std::vector<CardView>& views,
                                                    const std::vector<CardData>& rows);

/** Names whose flag (the group has an active card) is false. */
[[nodiscard]] std::set<std::string, std::less<>> groups_without_active_cards(const std::map<std::string, bool>& groups);

/** One tile per name, archived when the name is in `inactive`. */
[[nodiscard]] std::vector<ProductTileData> name_tiles(const std::vector<std::string>& sorted_names,
                                                      const std::set<std::string, std::less<>>& inactive);

/** A catalogue product with the number of cards that carry it. */
struct CatalogueEntry {
    std::string product_id;
    std::string name;
    std::optional<std::string> image_url;
    int card_count = 0;
};

/** One catalogue tile per entry, in order. */
[[nodiscard]] std::vector<ProductTileData> product_tile_rows(const std::vector<CatalogueEntry>& entries);

[[nodiscard]] std::vector<SerialUnitData> serial_unit_rows(const std::vector<SerialInstance>& units);

/** The recipients without a Shopify customer, in order; with a query (already
 *  lower-cased, not trimmed) only those whose lower-cased key contains it. */
[[nodiscard]] std::vector<RecipientPickerData> collect_picker_rows(const std::vector<RecipientOption>& recipients,
                                                                   const std::optional<std::string>& lower_query);

/** At most 20 products whose lower-cased name contains the lower-cased text
 *  (every product for the empty text), in the given (name) order. */
[[nodiscard]] std::vector<const Product*> match_lookup_products(const std::vector<Product>& products,
                                                                const std::string& text);

/** At most three pieces split at "/"; the third keeps the rest, empty pieces stay. */
[[nodiscard]] std::vector<std::string> split_project_path(std::string_view path);

}  // namespace parvelo
