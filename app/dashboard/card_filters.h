#pragma once
/** The search, filters and per-tab sort of the card list, and the recipient
 *  and product grids, computed over `CardView` records without touching the
 *  window. `apply_filters` (card_list.h) writes the outcome into the window. */
#include "app/dashboard/card_view.h"
#include "app/dashboard/dashboard_state.h"
#include "app/ui/row_records.h"
#include "app/ui/shared_rows.h"

#include <string>

#include <cstddef>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace parvelo {

/** The archive state a row's `archive_state` number stands for (unknown numbers are active). */
[[nodiscard]] ArchiveState archive_state_of_row(int archive_state);

/** True when a goes before b on the tab `mode`; ties fall to the card id. */
[[nodiscard]] bool less_by_mode(ViewMode mode, const CardView& a, const CardView& b);

/** A tile (or letter heading) of the recipient grid: the window's own record,
 *  which holds nothing but texts and numbers. */
using RecipientTile = RecipientTileData;

struct ProductNameTile {
    std::string name;
    bool archived = false;
    /** The cards of the pass's source with a product of exactly this name. */
    int card_count = 0;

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

    friend bool operator==(const FilterOutcome&, const FilterOutcome&) = default;
};

/** Runs the search, status, purpose and archive filters of `tab`, sorts the
 *  survivors for `mode` and chooses what the card area shows. Every card is
 *  itself: the outcome names views by index, so cards that share a name or a
 *  status are never confused. */
[[nodiscard]] FilterOutcome filter_views(const std::vector<CardView>& views, const TabState& tab, ViewMode mode);

/** Product references of each card by card id: the window's rows do not carry them. */
using ProductRefsByCard = std::unordered_map<std::string, std::vector<ProductRef>>;

/** Each card's product references by card id, as the controller holds them,
 *  with the index a search reads them through: each distinct product id once,
 *  with the cards that refer to it. Most cards share a few products, so a
 *  search tests each product id once instead of every card's references. The
 *  index is built again by `prepare_search` or at the first search after a
 *  change; every non-const member counts as a change. */
class CardProductRefs {
public:
    CardProductRefs() = default;
    // The index names the references where this object holds them: a copy
    // builds its own, and a move takes the references' nodes, which stay
    // where they are, with the index.
    CardProductRefs(const CardProductRefs& other) : refs_(other.refs_) {}
    CardProductRefs& operator=(const CardProductRefs& other);
    CardProductRefs(CardProductRefs&& other) noexcept;
    CardProductRefs& operator=(CardProductRefs&& other) noexcept;
    ~CardProductRefs() = default;
    CardProductRefs& operator=(ProductRefsByCard refs);

    [[nodiscard]] const ProductRefsByCard& map() const { return refs_; }
    /** The references to change in place. */
    [[nodiscard]] ProductRefsByCard& edit();
    [[nodiscard]] std::vector<ProductRef>& operator[](const std::string& card_id) { return edit()[card_id]; }
    std::size_t erase(const std::string& card_id) { return edit().erase(card_id); }

    [[nodiscard]] ProductRefsByCard::const_iterator find(const std::string& card_id) const { return refs_.find(card_id); }
    [[nodiscard]] ProductRefsByCard::const_iterator begin() const { return refs_.begin(); }
    [[nodiscard]] ProductRefsByCard::const_iterator end() const { return refs_.end(); }
    [[nodiscard]] bool contains(const std::string& card_id) const { return refs_.contains(card_id); }
    [[nodiscard]] std::size_t size() const { return refs_.size(); }
    friend bool operator==(const CardProductRefs& a, const CardProductRefs& b) { return a.refs_ == b.refs_; }

    /** Adds to `cards` the id of every card with a reference whose product id
     *  contains `lower_query`, ignoring case. The ids stay valid until the
     *  references change. */
    void find_cards(std::string_view lower_query, std::unordered_set<std::string_view>& cards) const;
    /** Builds the index now if a change left it out of date: at 10,000
     *  cards that is milliseconds, so it is done where the references are
     *  made, off the window's thread, not at the keystroke after them. */
    void prepare_search() const;
    /** Whether a search now finds the cards without building the index first. */
    [[nodiscard]] bool search_prepared() const { return index_current_; }

private:
    // Views of `refs_`'s own ids: a node stays where it is until it is
    // erased, which only a change does, and a change drops the index.
    struct ProductCards {
        std::string_view product_id;
        std::vector<std::string_view> card_ids;
    };
    ProductRefsByCard refs_;
    mutable bool index_current_ = false;
    mutable std::vector<ProductCards> index_;
};

/** The same over the window's rows, read where they are, with each card's
 *  product references from `product_refs` (none when absent). A row's view
 *  (card_view_from_card_data) with those references filters alike. */
[[nodiscard]] FilterOutcome filter_card_rows(const std::vector<CardData>& rows, const CardProductRefs& product_refs,
                                             const TabState& tab, ViewMode mode);
/** The same over shared rows; with `order` (every row's index in the order
 *  of `mode`, as `card_order` gives it), the survivors need no sort. */
[[nodiscard]] FilterOutcome filter_card_rows(const SharedRows<CardData>& rows, const CardProductRefs& product_refs,
                                             const TabState& tab, ViewMode mode,
                                             const std::vector<std::size_t>* order = nullptr);

/** Every row's index, in the order the tab `mode` shows them. */
[[nodiscard]] std::vector<std::size_t> card_order(const SharedRows<CardData>& rows,
                                                  const CardProductRefs& product_refs, ViewMode mode);

/** The letter of a recipient tile: the first character, ASCII a-z upper-cased, "?" when empty. */
[[nodiscard]] std::string recipient_letter(const std::string& name);

/** {"a", "b"}: each text quoted, for the log. */
[[nodiscard]] std::string quoted_set_for_log(const std::set<std::string, std::less<>>& texts);

/** Whether the lower-case form of `text` contains `lower_query` (already lower-cased). */
[[nodiscard]] bool contains_ignoring_case(std::string_view text, std::string_view lower_query);

}  // namespace parvelo
