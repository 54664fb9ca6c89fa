#include "app/dashboard/card_filters.h"

#include "common/text/case.h"
#include "common/text/debug_quote.h"
#include "common/text/trim.h"

#include "app/dashboard/card_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace parvelo {
namespace {

// A card has the unit when one of its references names exactly that serial
// of that product (an empty product id stands for any product).
bool refs_carry_unit(const std::vector<ProductRef>& refs, const SelectedUnit& unit) {
    return std::any_of(refs.begin(), refs.end(), [&](const ProductRef& ref) {
        return ref.serial_id == unit.serial_id && (unit.product_id.empty() || ref.product_id == unit.product_id);
    });
}

// What the filters read of each card, by position, from the controller's
// views or straight from the window's rows: a pass over the rows reads them
// where they are instead of copying every card into a view first.
class ViewCards {
public:
    explicit ViewCards(std::span<const CardView> views) : views_(views) {}

    [[nodiscard]] std::size_t size() const { return views_.size(); }
    [[nodiscard]] const std::string& card_id(std::size_t i) const { return views_[i].card_id; }
    [[nodiscard]] const std::string& recipient_name(std::size_t i) const { return views_[i].recipient_name; }
    [[nodiscard]] const std::string& shipment_status(std::size_t i) const { return views_[i].shipment_status; }
    [[nodiscard]] const std::string* shipment_status_date(std::size_t i) const {
        return views_[i].shipment_status_date ? &*views_[i].shipment_status_date : nullptr;
    }
    [[nodiscard]] std::size_t product_count(std::size_t i) const { return views_[i].product_names.size(); }
    [[nodiscard]] const std::string& product_name(std::size_t i, std::size_t k) const {
        return views_[i].product_names[k];
    }
    void prepare_search(std::string_view) {}
    [[nodiscard]] bool product_ref_matches(std::size_t i, std::string_view query) const {
        return std::any_of(views_[i].product_refs.begin(), views_[i].product_refs.end(),
                           [&](const ProductRef& ref) { return contains_ignoring_case(ref.product_id, query); });
    }
    [[nodiscard]] bool carries_unit(std::size_t i, const SelectedUnit& unit) const {
        return refs_carry_unit(views_[i].product_refs, unit);
    }
    [[nodiscard]] std::string_view purpose(std::size_t i) const {
        return views_[i].purpose ? std::string_view(*views_[i].purpose) : std::string_view();
    }
    [[nodiscard]] std::optional<std::int64_t> last_updated(std::size_t i) const { return views_[i].last_updated; }
    [[nodiscard]] ArchiveState archive_state(std::size_t i) const { return views_[i].archive_state; }
    [[nodiscard]] const std::string& tile_subtitle(std::size_t i) const {
        const auto& view = views_[i];
        return view.email && !view.email->empty() ? *view.email : view.contact_label;
    }

private:
    std::span<const CardView> views_;
};

template <typename Rows>
class RowCards {
public:
    RowCards(const Rows& rows, const CardProductRefs& refs) : rows_(rows), refs_(refs) {}

    [[nodiscard]] std::size_t size() const { return rows_.size(); }
    [[nodiscard]] const RowText& card_id(std::size_t i) const { return rows_[i].card_id; }
    [[nodiscard]] const RowText& recipient_name(std::size_t i) const { return rows_[i].recipient_name; }
    [[nodiscard]] const RowText& shipment_status(std::size_t i) const { return rows_[i].shipment_status; }
    // A row always has a date text, empty when the card has none.
    [[nodiscard]] const RowText* shipment_status_date(std::size_t i) const { return &rows_[i].shipment_status_date; }
    [[nodiscard]] std::size_t product_count(std::size_t i) const { return rows_[i].product_badges.size(); }
    [[nodiscard]] const RowText& product_name(std::size_t i, std::size_t k) const {
        return rows_[i].product_badges[k].name;
    }
    // The references are held by card id beside the rows: the cards whose
    // references match are found once per search rather than by a lookup
    // per card.
    void prepare_search(std::string_view query) {
        ref_matches_.clear();
        refs_.find_cards(query, ref_matches_);
    }
    [[nodiscard]] bool product_ref_matches(std::size_t i, std::string_view) const {
        return !ref_matches_.empty() && ref_matches_.contains(rows_[i].card_id);
    }
    [[nodiscard]] bool carries_unit(std::size_t i, const SelectedUnit& unit) const {
        const auto refs = refs_.find(rows_[i].card_id);
        return refs != refs_.end() && refs_carry_unit(refs->second, unit);
    }
    [[nodiscard]] std::string_view purpose(std::size_t i) const { return rows_[i].purpose; }
    [[nodiscard]] std::optional<std::int64_t> last_updated(std::size_t i) const {
        const auto at = rows_[i].last_updated_at;
        return at != 0 ? std::optional<std::int64_t>(at) : std::nullopt;
    }
    [[nodiscard]] ArchiveState archive_state(std::size_t i) const { return archive_state_of_row(rows_[i].archive_state); }
    [[nodiscard]] const RowText& tile_subtitle(std::size_t i) const {
        const auto& row = rows_[i];
        return row.email.empty() ? row.contact_label : row.email;
    }

private:
    const Rows& rows_;
    const CardProductRefs& refs_;
    std::unordered_set<std::string_view> ref_matches_;
};

template <typename Cards>
bool passes_status(const Cards& cards, std::size_t i, const std::set<std::string, std::less<>>& filter) {
    if (filter.empty()) return true;
    return filter.contains(status_chip_label_of(cards.shipment_status(i)));
}

template <typename Cards>
bool passes_purpose(const Cards& cards, std::size_t i, const std::set<std::string, std::less<>>& filter) {
    if (filter.empty()) return true;
    const auto purpose = cards.purpose(i);
    return !purpose.empty() && filter.contains(purpose);
}

template <typename Cards>
bool matches_search(const Cards& cards, std::size_t i, std::string_view query) {
    if (contains_ignoring_case(cards.recipient_name(i), query)) return true;
    for (std::size_t k = 0, n = cards.product_count(i); k < n; ++k) {
        if (contains_ignoring_case(cards.product_name(i, k), query)) return true;
    }
    return cards.product_ref_matches(i, query);
}

// A text of a sort key with its first bytes held in the key itself, so
// that most comparisons never reach into the card the text belongs to.
class KeyText {
public:
    KeyText() = default;
    explicit KeyText(std::string_view text) : full_(text), head_size_(std::min(text.size(), head_.size())) {
        std::memcpy(head_.data(), text.data(), head_size_);
    }

    // -1, 0 or 1, in the order of std::string_view::compare.
    friend int compare(const KeyText& a, const KeyText& b) {
        int order = std::memcmp(a.head_.data(), b.head_.data(), std::min(a.head_size_, b.head_size_));
        if (order == 0) {
            order = a.whole() && b.whole() ? static_cast<int>(a.head_size_) - static_cast<int>(b.head_size_)
                                           : a.full_.compare(b.full_);
        }
        return (order > 0) - (order < 0);
    }

private:
    [[nodiscard]] bool whole() const { return full_.size() == head_size_; }

    std::string_view full_;
    std::array<char, 16> head_{};
    std::size_t head_size_ = 0;
};

// One card's place in the sort of a mode, small and contiguous so that the
// sort compares keys without reaching into every card: `rank` puts the
// cards with a key on the side the mode wants them, `number` and `text` are
// the key itself, and the card id and position break ties.
struct SortKey {
    int rank = 0;
    std::int64_t number = 0;
    KeyText text;
    KeyText card_id;
    std::size_t index = 0;
};

// The key of card `i`; the recipient order's lower-cased name is kept in
// `lowered`, which must outlive the key.
template <typename Cards>
SortKey sort_key_of(const Cards& cards, std::size_t i, ViewMode mode, std::string& lowered) {
    SortKey key;
    key.card_id = KeyText(cards.card_id(i));
    key.index = i;
    switch (mode) {
    case ViewMode::ByStatusUpdated:
        if (const auto at = cards.last_updated(i)) {
            key.number = *at;
        } else {
            key.rank = 1;  // never written: after every written card
        }
        break;
    case ViewMode::ByShipDate:
        if (const auto* date = cards.shipment_status_date(i)) {
            key.text = KeyText(*date);
        } else {
            key.rank = 1;
        }
        break;
    case ViewMode::ByRecipient:
        lowered = unicode_lower(cards.recipient_name(i));
        key.text = KeyText(lowered);
        break;
    case ViewMode::ByProductShipped:
        if (cards.product_count(i) > 0) {
            key.rank = 1;  // cards without products first
            key.text = KeyText(cards.product_name(i, 0));
        }
        break;
    }
    return key;
}

// The order of every tab: the mode's key (latest update first, latest date
// first, recipient name ignoring case, first product name by bytes), then
// the card id, then the position.
bool key_less(ViewMode mode, const SortKey& a, const SortKey& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    int order = 0;
    switch (mode) {
    case ViewMode::ByStatusUpdated: order = a.number == b.number ? 0 : (a.number > b.number ? -1 : 1); break;
    case ViewMode::ByShipDate: order = -compare(a.text, b.text); break;
    case ViewMode::ByRecipient:
    case ViewMode::ByProductShipped: order = compare(a.text, b.text); break;
    }
    if (order != 0) return order < 0;
    if (const int ids = compare(a.card_id, b.card_id); ids != 0) return ids < 0;
    return a.index < b.index;
}

// The first eight bytes of a text as one number, zeros past its end: a
// lower number is an earlier text by bytes, and equal numbers say nothing.
std::uint64_t text_head(std::string_view text) {
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        head <<= 8;
        if (k < text.size()) head |= static_cast<unsigned char>(text[k]);
    }
    return head;
}

// A key's first part as one number in the mode's direction: where two
// prefixes differ, the lower one's card goes first; where they are equal the
// whole keys decide.
std::uint64_t key_prefix(ViewMode mode, const SortKey& key, std::string_view text) {
    switch (mode) {
    case ViewMode::ByStatusUpdated:
        // The latest first: the signed number's order, flipped.
        return ~(static_cast<std::uint64_t>(key.number) ^ (std::uint64_t{1} << 63));
    case ViewMode::ByShipDate: return ~text_head(text);
    case ViewMode::ByRecipient:
    case ViewMode::ByProductShipped: return text_head(text);
    }
    return 0;
}

// What the sort moves and compares: the rank and the prefix decide most
// pairs, and the card's whole key is read only on a tie.
struct SortSlot {
    std::uint64_t prefix = 0;
    std::uint32_t rank = 0;
    std::uint32_t key = 0;  // the whole key's place in the keys
};

template <typename Cards>
void sort_for_mode(const Cards& cards, std::vector<std::size_t>& kept, ViewMode mode) {
    // The keys point into these names, so the list never grows past its reserve.
    std::vector<std::string> lowered(mode == ViewMode::ByRecipient ? kept.size() : 0);
    std::vector<SortKey> keys;
    keys.reserve(kept.size());
    std::vector<SortSlot> slots;
    slots.reserve(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        std::string unused;
        keys.push_back(sort_key_of(cards, kept[k], mode, lowered.empty() ? unused : lowered[k]));
        const auto& key = keys.back();
        std::string_view text;
        switch (mode) {
        case ViewMode::ByStatusUpdated: break;
        case ViewMode::ByShipDate:
            if (key.rank == 0) text = *cards.shipment_status_date(kept[k]);
            break;
        case ViewMode::ByRecipient: text = lowered[k]; break;
        case ViewMode::ByProductShipped:
            if (key.rank == 1) text = cards.product_name(kept[k], 0);
            break;
        }
        slots.push_back({key_prefix(mode, key, text), static_cast<std::uint32_t>(key.rank),
                         static_cast<std::uint32_t>(k)});
    }
    std::sort(slots.begin(), slots.end(), [mode, &keys](const SortSlot& a, const SortSlot& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return key_less(mode, keys[a.key], keys[b.key]);
    });
    for (std::size_t k = 0; k < slots.size(); ++k) kept[k] = keys[slots[k].key].index;
}

// The names in lower case never go down: names equal in lower case are then
// neighbours, and the first of each run is kept. None once a name sorts
// before the one ahead of it.
std::optional<std::vector<std::string>> distinct_names_if_sorted(const std::vector<std::string_view>& names) {
    std::vector<std::string> result;
    std::string_view previous;
    std::string previous_lower;
    for (const auto name : names) {
        if (!result.empty() && name == previous) continue;
        auto lower = unicode_lower(name);
        previous = name;
        if (!result.empty()) {
            if (lower < previous_lower) return std::nullopt;
            if (lower == previous_lower) continue;
        }
        result.emplace_back(name);
        previous_lower = std::move(lower);
    }
    return result;
}

// Keeps the first form of names equal in lower case, then sorts them
// ignoring case. Most names repeat, so each distinct text is lower-cased once.
// The recipients' grid reads its names in the tab's order, sorted already, and
// needs neither the sets nor the sort.
std::vector<std::string> distinct_names_sorted(const std::vector<std::string_view>& names) {
    if (auto sorted = distinct_names_if_sorted(names)) return std::move(*sorted);
    std::unordered_set<std::string_view> exact;
    std::vector<std::pair<std::string, std::string_view>> distinct;  // (lower, first form)
    std::unordered_set<std::string> seen;
    for (const auto name : names) {
        if (!exact.insert(name).second) continue;
        auto lower = unicode_lower(name);
        if (seen.insert(lower).second) distinct.emplace_back(std::move(lower), name);
    }
    std::stable_sort(distinct.begin(), distinct.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> result;
    result.reserve(distinct.size());
    for (const auto& entry : distinct) result.emplace_back(entry.second);
    return result;
}

template <typename Cards>
std::vector<RecipientTile> recipient_tiles_of(const Cards& cards, const std::vector<std::size_t>& source,
                                              bool show_archived, const std::set<std::string, std::less<>>& inactive,
                                              int& grid_rows) {
    std::vector<std::string_view> names;
    names.reserve(source.size());
    // The first source card of each exact name gives the tile's subtitle.
    std::unordered_map<std::string_view, std::size_t> first_card;
    for (const auto index : source) {
        names.push_back(cards.recipient_name(index));
        first_card.try_emplace(cards.recipient_name(index), index);
    }
    std::vector<RecipientTile> tiles;
    int column = 0;
    int row = 0;
    // Letters are grouped in lower case, as the names are sorted, so "é" and
    // "É" share one heading whichever order their names come in.
    std::string previous_group(1, '\0');
    for (auto& name : distinct_names_sorted(names)) {
        RecipientTile tile;
        tile.letter = recipient_letter(name);
        if (auto group = unicode_lower(tile.letter); group != previous_group) {
            row += column > 0 ? 2 : 1;  // the letter's heading takes a row of its own
            column = 0;
            tile.header = tile.letter;
            previous_group = std::move(group);
        }
        if (const auto first = first_card.find(name); first != first_card.end()) {
            tile.subtitle = cards.tile_subtitle(first->second);
        }
        tile.archived = show_archived && inactive.contains(name);
        tile.column = column;
        tile.row = row;
        tile.name = std::move(name);
        tiles.push_back(std::move(tile));
        if (++column == 5) {
            column = 0;
            ++row;
        }
    }
    grid_rows = row + (column > 0 ? 1 : 0);
    return tiles;
}

template <typename Cards>
std::vector<ProductNameTile> product_tiles_of(const Cards& cards, const std::vector<std::size_t>& source,
                                              bool show_archived, const std::set<std::string, std::less<>>& inactive) {
    // A tile counts the cards a click on it opens: those with a product of
    // exactly that trimmed name, each card once however many it has. Each
    // exact name is kept once, in the order first met, for the tiles.
    std::unordered_map<std::string_view, int> cards_by_name;
    std::vector<std::string_view> names;
    std::vector<std::string_view> card_names;
    for (const auto index : source) {
        card_names.clear();
        for (std::size_t k = 0, n = cards.product_count(index); k < n; ++k) {
            const auto trimmed = trim_unicode_space(cards.product_name(index, k));
            if (trimmed.empty() || std::find(card_names.begin(), card_names.end(), trimmed) != card_names.end()) {
                continue;
            }
            card_names.push_back(trimmed);
            const auto [counted, first] = cards_by_name.try_emplace(trimmed, 0);
            ++counted->second;
            if (first) names.push_back(trimmed);
        }
    }
    std::vector<ProductNameTile> tiles;
    for (auto& name : distinct_names_sorted(names)) {
        const bool archived = show_archived && inactive.contains(name);
        const auto counted = cards_by_name.find(name);
        const int card_count = counted == cards_by_name.end() ? 0 : counted->second;
        tiles.push_back({std::move(name), archived, card_count});
    }
    return tiles;
}

template <typename Cards>
bool has_product(const Cards& cards, std::size_t i, const std::string& name) {
    for (std::size_t k = 0, n = cards.product_count(i); k < n; ++k) {
        if (trim_unicode_space(cards.product_name(i, k)) == name) return true;
    }
    return false;
}

template <typename Cards>
FilterOutcome filter_cards(Cards&& cards, const TabState& tab, ViewMode mode,
                           const std::vector<std::size_t>* order = nullptr) {
    FilterOutcome outcome;
    outcome.total = cards.size();

    // One pass over the cards, each step counting its survivors, so each
    // card is read once whatever the number of filters.
    const std::string query = unicode_lower(std::string(trim_unicode_space(tab.search_text)));
    if (!query.empty()) cards.prepare_search(query);
    // Only the grid of a tab showing archived cards reads the status-matching set.
    const bool grid_shown = is_grid_mode(mode) && tab.grid_shown();
    const bool keep_status_matching = grid_shown && tab.show_archived;
    std::vector<std::size_t> status_matching;
    std::vector<std::size_t> kept;
    kept.reserve(cards.size());
    // Read in the tab's order when it is known: the survivors are then
    // already sorted, as the order is total and a subset keeps it.
    for (std::size_t k = 0; k < cards.size(); ++k) {
        const std::size_t i = order != nullptr ? (*order)[k] : k;
        if (!query.empty() && !matches_search(cards, i, query)) continue;
        ++outcome.after_search;
        if (!passes_status(cards, i, tab.status_filter)) continue;
        ++outcome.after_status;
        if (keep_status_matching) status_matching.push_back(i);
        if (!passes_purpose(cards, i, tab.purpose_filter)) continue;
        ++outcome.after_purpose;
        if (!tab.show_archived && cards.archive_state(i) == ArchiveState::Archived) {
            ++outcome.hidden;
            continue;
        }
        kept.push_back(i);
    }
    outcome.after_archive = kept.size();

    if (order == nullptr) {
        sort_for_mode(cards, kept, mode);
    } else {
        // The grid reads these in the cards' own order (the first card of a
        // name gives its tile), as without a known order.
        std::sort(status_matching.begin(), status_matching.end());
    }

    if (!is_grid_mode(mode) || tab.never_shown()) {
        outcome.layout = CardListLayout::List;
        outcome.shown = std::move(kept);
        return outcome;
    }
    if (tab.group_open()) {
        outcome.layout = CardListLayout::Group;
        if (!tab.selected_id) {
            outcome.shown = std::move(kept);
            return outcome;
        }
        const std::string& group = *tab.selected_id;
        outcome.breadcrumb = group;
        const SelectedUnit* unit = tab.narrowed_to_unit() ? &*tab.selected_unit : nullptr;
        for (const auto i : kept) {
            const bool in_group =
                mode == ViewMode::ByRecipient ? cards.recipient_name(i) == group : has_product(cards, i, group);
            if (in_group && (unit == nullptr || cards.carries_unit(i, *unit))) outcome.shown.push_back(i);
        }
        return outcome;
    }

    // Groups none of whose status-matching cards is still active are drawn as archived.
    outcome.layout = CardListLayout::Grid;
    outcome.recipient_grid = mode == ViewMode::ByRecipient;
    const auto& source = tab.show_archived ? status_matching : kept;
    std::set<std::string, std::less<>> active;
    std::set<std::string, std::less<>> inactive;
    if (outcome.recipient_grid) {
        if (tab.show_archived) {
            for (const auto i : status_matching) {
                if (cards.archive_state(i) == ArchiveState::Active) active.insert(cards.recipient_name(i));
            }
            for (const auto i : status_matching) {
                if (!active.contains(cards.recipient_name(i))) inactive.insert(cards.recipient_name(i));
            }
        }
        outcome.recipient_tiles =
            recipient_tiles_of(cards, source, tab.show_archived, inactive, outcome.recipient_grid_rows);
    } else {
        if (tab.show_archived) {
            // A name is copied only the first time a set takes it; most names repeat.
            for (const auto i : status_matching) {
                if (cards.archive_state(i) != ArchiveState::Active) continue;
                for (std::size_t k = 0, n = cards.product_count(i); k < n; ++k) {
                    const auto trimmed = trim_unicode_space(cards.product_name(i, k));
                    if (!active.contains(trimmed)) active.emplace(trimmed);
                }
            }
            for (const auto i : status_matching) {
                for (std::size_t k = 0, n = cards.product_count(i); k < n; ++k) {
                    const auto trimmed = trim_unicode_space(cards.product_name(i, k));
                    if (!active.contains(trimmed) && !inactive.contains(trimmed)) inactive.emplace(trimmed);
                }
            }
        }
        outcome.product_tiles = product_tiles_of(cards, source, tab.show_archived, inactive);
    }
    outcome.shown = std::move(kept);
    return outcome;
}

}  // namespace

bool contains_ignoring_case(std::string_view text, std::string_view lower_query) {
    if (lower_query.empty()) return true;
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return unicode_lower(text).find(lower_query) != std::string::npos;
    // ASCII text: compare folding on the fly instead of building its lower-case copy.
    if (lower_query.size() > text.size()) return false;
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto end = text.size() - lower_query.size();
    for (std::size_t start = 0; start <= end; ++start) {
        std::size_t i = 0;
        while (i < lower_query.size() && fold(text[start + i]) == lower_query[i]) ++i;
        if (i == lower_query.size()) return true;
    }
    return false;
}

ArchiveState archive_state_of_row(int archive_state) {
    switch (archive_state) {
    case archive_state_to_be_archived: return ArchiveState::ToBeArchived;
    case archive_state_archived: return ArchiveState::Archived;
    default: return ArchiveState::Active;
    }
}

bool less_by_mode(ViewMode mode, const CardView& a, const CardView& b) {
    std::string lowered_a;
    std::string lowered_b;
    return key_less(mode, sort_key_of(ViewCards({&a, 1}), 0, mode, lowered_a),
                    sort_key_of(ViewCards({&b, 1}), 0, mode, lowered_b));
}

std::string recipient_letter(const std::string& name) {
    if (name.empty()) return "?";
    std::string letter(first_character(name));
    if (letter.size() == 1 && letter[0] >= 'a' && letter[0] <= 'z') letter[0] = static_cast<char>(letter[0] - 'a' + 'A');
    return letter;
}

FilterOutcome filter_views(const std::vector<CardView>& views, const TabState& tab, ViewMode mode) {
    return filter_cards(ViewCards(views), tab, mode);
}

FilterOutcome filter_card_rows(const std::vector<CardData>& rows, const CardProductRefs& product_refs,
                               const TabState& tab, ViewMode mode) {
    return filter_cards(RowCards<std::vector<CardData>>(rows, product_refs), tab, mode);
}

FilterOutcome filter_card_rows(const SharedRows<CardData>& rows, const CardProductRefs& product_refs,
                               const TabState& tab, ViewMode mode, const std::vector<std::size_t>* order) {
    if (order != nullptr && order->size() != rows.size()) order = nullptr;
    return filter_cards(RowCards<SharedRows<CardData>>(rows, product_refs), tab, mode, order);
}

std::vector<std::size_t> card_order(const SharedRows<CardData>& rows, const CardProductRefs& product_refs,
                                    ViewMode mode) {
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    sort_for_mode(RowCards<SharedRows<CardData>>(rows, product_refs), order, mode);
    return order;
}

CardProductRefs& CardProductRefs::operator=(const CardProductRefs& other) {
    if (this != &other) *this = ProductRefsByCard(other.refs_);
    return *this;
}

CardProductRefs::CardProductRefs(CardProductRefs&& other) noexcept
    : refs_(std::move(other.refs_)), index_current_(other.index_current_), index_(std::move(other.index_)) {
    other.refs_.clear();
    other.index_current_ = false;
    other.index_.clear();
}

CardProductRefs& CardProductRefs::operator=(CardProductRefs&& other) noexcept {
    if (this != &other) {
        refs_ = std::move(other.refs_);
        index_current_ = other.index_current_;
        index_ = std::move(other.index_);
        other.refs_.clear();
        other.index_current_ = false;
        other.index_.clear();
    }
    return *this;
}

CardProductRefs& CardProductRefs::operator=(ProductRefsByCard refs) {
    index_current_ = false;
    index_.clear();
    refs_ = std::move(refs);
    return *this;
}

ProductRefsByCard& CardProductRefs::edit() {
    index_current_ = false;
    return refs_;
}

void CardProductRefs::prepare_search() const {
    if (!index_current_) {
        std::unordered_map<std::string_view, std::size_t> slot_of;
        index_.clear();
        for (const auto& [card_id, refs] : refs_) {
            for (const auto& ref : refs) {
                const auto [at, added] = slot_of.try_emplace(ref.product_id, index_.size());
                if (added) index_.push_back({at->first, {}});
                auto& card_ids = index_[at->second].card_ids;
                // A card that refers to one product twice is listed once.
                if (card_ids.empty() || card_ids.back() != card_id) card_ids.push_back(card_id);
            }
        }
        index_current_ = true;
    }
}

void CardProductRefs::find_cards(std::string_view lower_query, std::unordered_set<std::string_view>& cards) const {
    prepare_search();
    for (const auto& product : index_) {
        if (!contains_ignoring_case(product.product_id, lower_query)) continue;
        cards.insert(product.card_ids.begin(), product.card_ids.end());
    }
}

std::string quoted_set_for_log(const std::set<std::string, std::less<>>& texts) {
    std::string out = "{";
    bool first = true;
    for (const auto& text : texts) {
        if (!first) out += ", ";
        first = false;
        out += debug_quote(text);
    }
    out += '}';
    return out;
}

}  // namespace parvelo
