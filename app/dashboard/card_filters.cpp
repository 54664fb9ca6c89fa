#include "app/dashboard/card_filters.h"

#include "common/text/case.h"
#include "common/text/debug_quote.h"
#include "common/text/trim.h"

#include "app/dashboard/card_text.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace parvelo {
namespace {

bool passes_status(const CardView& view, const std::set<std::string, std::less<>>& filter) {
    if (filter.empty()) return true;
    return filter.contains(status_chip_label_of(view.shipment_status));
}

bool passes_purpose(const CardView& view, const std::set<std::string, std::less<>>& filter) {
    if (filter.empty()) return true;
    return view.purpose && !view.purpose->empty() && filter.contains(*view.purpose);
}

bool matches_search(const CardView& view, std::string_view query) {
    if (contains_ignoring_case(view.recipient_name, query)) return true;
    for (const auto& name : view.product_names) {
        if (contains_ignoring_case(name, query)) return true;
    }
    for (const auto& ref : view.product_refs) {
        if (contains_ignoring_case(ref.product_id, query)) return true;
    }
    return false;
}

// The comparison of a mode before the card-id tie-break: <0, 0 or >0 (texts by bytes).
int compare_for_mode(ViewMode mode, const CardView& a, const CardView& b) {
    switch (mode) {
    case ViewMode::ByStatusUpdated:
        if (a.last_updated && b.last_updated) {
            if (*a.last_updated == *b.last_updated) return 0;
            return *a.last_updated > *b.last_updated ? -1 : 1;  // latest first
        }
        if (a.last_updated) return -1;
        if (b.last_updated) return 1;
        return 0;
    case ViewMode::ByShipDate:
        if (a.shipment_status_date && b.shipment_status_date) {
            return -a.shipment_status_date->compare(*b.shipment_status_date);  // descending
        }
        if (a.shipment_status_date) return -1;
        if (b.shipment_status_date) return 1;
        return 0;
    case ViewMode::ByRecipient: return unicode_lower(a.recipient_name).compare(unicode_lower(b.recipient_name));
    case ViewMode::ByProductShipped:
        if (!a.product_names.empty() && !b.product_names.empty()) {
            return a.product_names.front().compare(b.product_names.front());
        }
        if (a.product_names.empty() && b.product_names.empty()) return 0;
        return a.product_names.empty() ? -1 : 1;  // cards without products first
    }
    return 0;
}

// Keeps the first form of names equal in lower case, then sorts them ignoring case.
std::vector<std::string> distinct_names_sorted(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> distinct;  // (lower, first form)
    std::unordered_set<std::string> seen;
    for (const auto& name : names) {
        auto lower = unicode_lower(name);
        if (seen.insert(lower).second) distinct.emplace_back(std::move(lower), name);
    }
    std::stable_sort(distinct.begin(), distinct.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> result;
    result.reserve(distinct.size());
    for (auto& entry : distinct) result.push_back(std::move(entry.second));
    return result;
}

std::vector<RecipientTile> recipient_tiles_of(const std::vector<CardView>& views,
                                              const std::vector<std::size_t>& source, bool show_archived,
                                              const std::set<std::string, std::less<>>& inactive, int& grid_rows) {
    std::vector<std::string> names;
    names.reserve(source.size());
    // The first source card of each exact name gives the tile's subtitle.
    std::unordered_map<std::string_view, std::size_t> first_card;
    for (const auto index : source) {
        names.push_back(views[index].recipient_name);
        first_card.try_emplace(views[index].recipient_name, index);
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
            const auto& view = views[first->second];
            tile.subtitle = view.email && !view.email->empty() ? *view.email : view.contact_label;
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

std::vector<ProductNameTile> product_tiles_of(const std::vector<CardView>& views,
                                              const std::vector<std::size_t>& source, bool show_archived,
                                              const std::set<std::string, std::less<>>& inactive) {
    std::vector<std::string> names;
    for (const auto index : source) {
        for (const auto& name : views[index].product_names) {
            auto trimmed = std::string(trim_unicode_space(name));
            if (!trimmed.empty()) names.push_back(std::move(trimmed));
        }
    }
    std::vector<ProductNameTile> tiles;
    for (auto& name : distinct_names_sorted(names)) {
        const bool archived = show_archived && inactive.contains(name);
        tiles.push_back({std::move(name), archived});
    }
    return tiles;
}

bool has_product(const CardView& view, const std::string& name) {
    return std::any_of(view.product_names.begin(), view.product_names.end(),
                       [&](const std::string& product) { return std::string(trim_unicode_space(product)) == name; });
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

bool less_by_mode(ViewMode mode, const CardView& a, const CardView& b) {
    const int order = compare_for_mode(mode, a, b);
    if (order != 0) return order < 0;
    return a.card_id < b.card_id;
}

std::string recipient_letter(const std::string& name) {
    if (name.empty()) return "?";
    std::string letter(first_character(name));
    if (letter.size() == 1 && letter[0] >= 'a' && letter[0] <= 'z') letter[0] = static_cast<char>(letter[0] - 'a' + 'A');
    return letter;
}

FilterOutcome filter_views(const std::vector<CardView>& views, const TabState& tab, ViewMode mode) {
    FilterOutcome outcome;
    outcome.total = views.size();

    std::vector<std::size_t> kept(views.size());
    std::iota(kept.begin(), kept.end(), std::size_t{0});
    const std::string query = unicode_lower(std::string(trim_unicode_space(tab.search_text)));
    if (!query.empty()) {
        std::erase_if(kept, [&](std::size_t i) { return !matches_search(views[i], query); });
    }
    outcome.after_search = kept.size();

    std::erase_if(kept, [&](std::size_t i) { return !passes_status(views[i], tab.status_filter); });
    outcome.after_status = kept.size();
    // Only the grid of a tab showing archived cards reads the status-matching set.
    const bool grid_shown = is_grid_mode(mode) && tab.grid_shown();
    const std::vector<std::size_t> status_matching = grid_shown && tab.show_archived ? kept : std::vector<std::size_t>{};

    std::erase_if(kept, [&](std::size_t i) { return !passes_purpose(views[i], tab.purpose_filter); });
    outcome.after_purpose = kept.size();

    if (!tab.show_archived) {
        std::erase_if(kept, [&](std::size_t i) { return views[i].archive_state == ArchiveState::Archived; });
        outcome.hidden = outcome.after_purpose - kept.size();
    }
    outcome.after_archive = kept.size();

    if (mode == ViewMode::ByRecipient) {
        // Lower-case each name once rather than on every comparison.
        std::vector<std::string> keys(views.size());
        for (const auto i : kept) keys[i] = unicode_lower(views[i].recipient_name);
        std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
            const int order = keys[a].compare(keys[b]);
            if (order != 0) return order < 0;
            return views[a].card_id < views[b].card_id;
        });
    } else {
        std::stable_sort(kept.begin(), kept.end(),
                         [&](std::size_t a, std::size_t b) { return less_by_mode(mode, views[a], views[b]); });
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
        for (const auto i : kept) {
            const bool in_group =
                mode == ViewMode::ByRecipient ? views[i].recipient_name == group : has_product(views[i], group);
            if (in_group) outcome.shown.push_back(i);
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
                if (views[i].archive_state == ArchiveState::Active) active.insert(views[i].recipient_name);
            }
            for (const auto i : status_matching) {
                if (!active.contains(views[i].recipient_name)) inactive.insert(views[i].recipient_name);
            }
        }
        outcome.recipient_tiles =
            recipient_tiles_of(views, source, tab.show_archived, inactive, outcome.recipient_grid_rows);
    } else {
        if (tab.show_archived) {
            for (const auto i : status_matching) {
                if (views[i].archive_state != ArchiveState::Active) continue;
                for (const auto& name : views[i].product_names) active.insert(std::string(trim_unicode_space(name)));
            }
            for (const auto i : status_matching) {
                for (const auto& name : views[i].product_names) {
                    auto trimmed = std::string(trim_unicode_space(name));
                    if (!active.contains(trimmed)) inactive.insert(std::move(trimmed));
                }
            }
        }
        outcome.product_tiles = product_tiles_of(views, source, tab.show_archived, inactive);
    }
    outcome.shown = std::move(kept);
    return outcome;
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
