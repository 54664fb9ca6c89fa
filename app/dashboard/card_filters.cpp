#include "app/dashboard/card_filters.h"

#include "app/dashboard/card_text.h"

#include <algorithm>
#include <numeric>

namespace parvelo {
namespace {

bool matches_search(const CardView& view, const QString& query) {
    if (view.recipient_name.toLower().contains(query)) return true;
    for (const auto& name : view.product_names) {
        if (name.toLower().contains(query)) return true;
    }
    for (const auto& ref : view.product_refs) {
        if (ref.product_id.toLower().contains(query)) return true;
    }
    return false;
}

bool passes_status(const CardView& view, const std::set<QString>& filter) {
    if (filter.empty()) return true;
    return filter.contains(status_chip_label_of(view.shipment_status));
}

bool passes_purpose(const CardView& view, const std::set<QString>& filter) {
    if (filter.empty()) return true;
    return view.purpose && !view.purpose->isEmpty() && filter.contains(*view.purpose);
}

// The comparison of a mode before the card-id tie-break: <0, 0 or >0.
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
            return -compare_code_points(*a.shipment_status_date, *b.shipment_status_date);
        }
        if (a.shipment_status_date) return -1;
        if (b.shipment_status_date) return 1;
        return 0;
    case ViewMode::ByRecipient: return compare_code_points(a.recipient_name.toLower(), b.recipient_name.toLower());
    case ViewMode::ByProductShipped:
        if (!a.product_names.empty() && !b.product_names.empty()) {
            return compare_code_points(a.product_names.front(), b.product_names.front());
        }
        if (a.product_names.empty() && b.product_names.empty()) return 0;
        return a.product_names.empty() ? -1 : 1;  // cards without products first
    }
    return 0;
}

// Keeps the first form of names equal in lower case, then sorts them ignoring case.
std::vector<QString> distinct_names_sorted(const std::vector<QString>& names) {
    std::vector<std::pair<QString, QString>> distinct;  // (lower, first form)
    std::set<QString> seen;
    for (const auto& name : names) {
        auto lower = name.toLower();
        if (seen.insert(lower).second) distinct.emplace_back(std::move(lower), name);
    }
    std::stable_sort(distinct.begin(), distinct.end(),
                     [](const auto& a, const auto& b) { return compare_code_points(a.first, b.first) < 0; });
    std::vector<QString> result;
    result.reserve(distinct.size());
    for (auto& entry : distinct) result.push_back(std::move(entry.second));
    return result;
}

std::vector<RecipientTile> recipient_tiles_of(const std::vector<CardView>& views,
                                              const std::vector<std::size_t>& source, bool show_archived,
                                              const std::set<QString>& inactive, int& grid_rows) {
    std::vector<QString> names;
    names.reserve(source.size());
    for (const auto index : source) names.push_back(views[index].recipient_name);
    std::vector<RecipientTile> tiles;
    int column = 0;
    int row = 0;
    QString previous_letter(QChar(u'\0'));
    for (auto& name : distinct_names_sorted(names)) {
        RecipientTile tile;
        tile.letter = recipient_letter(name);
        if (tile.letter != previous_letter) {
            row += column > 0 ? 2 : 1;
            column = 0;
            tile.header = tile.letter;
            previous_letter = tile.letter;
        }
        for (const auto index : source) {
            const auto& view = views[index];
            if (view.recipient_name != name) continue;
            tile.subtitle = view.email && !view.email->isEmpty() ? *view.email : view.contact_label;
            break;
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
                                              const std::set<QString>& inactive) {
    std::vector<QString> names;
    for (const auto index : source) {
        for (const auto& name : views[index].product_names) {
            auto trimmed = name.trimmed();
            if (!trimmed.isEmpty()) names.push_back(std::move(trimmed));
        }
    }
    std::vector<ProductNameTile> tiles;
    for (auto& name : distinct_names_sorted(names)) {
        const bool archived = show_archived && inactive.contains(name);
        tiles.push_back({std::move(name), archived});
    }
    return tiles;
}

bool has_product(const CardView& view, const QString& name) {
    return std::any_of(view.product_names.begin(), view.product_names.end(),
                       [&](const QString& product) { return product.trimmed() == name; });
}

}  // namespace

bool less_by_mode(ViewMode mode, const CardView& a, const CardView& b) {
    const int order = compare_for_mode(mode, a, b);
    if (order != 0) return order < 0;
    return compare_code_points(a.card_id, b.card_id) < 0;
}

QString recipient_letter(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("?");
    QString letter = (name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate()) ? name.left(2)
                                                                                                    : name.left(1);
    const auto c = letter.at(0).unicode();
    if (c >= u'a' && c <= u'z') letter[0] = QChar(static_cast<char16_t>(c - u'a' + u'A'));
    return letter;
}

FilterOutcome filter_views(const std::vector<CardView>& views, const TabState& tab, ViewMode mode) {
    FilterOutcome outcome;
    outcome.total = views.size();

    std::vector<std::size_t> kept(views.size());
    std::iota(kept.begin(), kept.end(), std::size_t{0});
    const QString query = tab.search_text.trimmed().toLower();
    if (!query.isEmpty()) {
        std::erase_if(kept, [&](std::size_t i) { return !matches_search(views[i], query); });
    }
    outcome.after_search = kept.size();

    std::erase_if(kept, [&](std::size_t i) { return !passes_status(views[i], tab.status_filter); });
    outcome.after_status = kept.size();
    const std::vector<std::size_t> status_matching = kept;

    std::erase_if(kept, [&](std::size_t i) { return !passes_purpose(views[i], tab.purpose_filter); });
    outcome.after_purpose = kept.size();

    if (!tab.show_archived) {
        std::erase_if(kept, [&](std::size_t i) { return views[i].archive_state == ArchiveState::Archived; });
        outcome.hidden = outcome.after_purpose - kept.size();
    }
    outcome.after_archive = kept.size();

    if (mode == ViewMode::ByRecipient) {
        // Lower-case each name once rather than on every comparison.
        std::vector<QString> keys(views.size());
        for (const auto i : kept) keys[i] = views[i].recipient_name.toLower();
        std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
            const int order = compare_code_points(keys[a], keys[b]);
            if (order != 0) return order < 0;
            return compare_code_points(views[a].card_id, views[b].card_id) < 0;
        });
    } else {
        std::stable_sort(kept.begin(), kept.end(),
                         [&](std::size_t a, std::size_t b) { return less_by_mode(mode, views[a], views[b]); });
    }

    const bool grid_mode = is_grid_mode(mode);
    if (!grid_mode || !tab.detail_open) {
        outcome.layout = CardListLayout::List;
        outcome.shown = std::move(kept);
        return outcome;
    }
    if (*tab.detail_open) {
        outcome.layout = CardListLayout::Group;
        if (!tab.selected_id) {
            outcome.shown = std::move(kept);
            return outcome;
        }
        const QString& group = *tab.selected_id;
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
    if (outcome.recipient_grid) {
        std::set<QString> active;
        std::set<QString> inactive;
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
        std::set<QString> active;
        std::set<QString> inactive;
        if (tab.show_archived) {
            for (const auto i : status_matching) {
                for (const auto& name : views[i].product_names) {
                    if (views[i].archive_state == ArchiveState::Active) active.insert(name.trimmed());
                }
            }
            for (const auto i : status_matching) {
                for (const auto& name : views[i].product_names) {
                    auto trimmed = name.trimmed();
                    if (!active.contains(trimmed)) inactive.insert(std::move(trimmed));
                }
            }
        }
        outcome.product_tiles = product_tiles_of(views, source, tab.show_archived, inactive);
    }
    outcome.shown = std::move(kept);
    return outcome;
}

QString quoted_for_log(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const auto u = c.unicode();
        switch (u) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
                out += QStringLiteral("\\u{%1}").arg(static_cast<unsigned>(u), 0, 16);
            } else {
                out += c;
            }
        }
    }
    out += u'"';
    return out;
}

QString quoted_set_for_log(const std::set<QString>& texts) {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto& text : texts) {
        if (!first) out += QStringLiteral(", ");
        first = false;
        out += quoted_for_log(text);
    }
    out += u'}';
    return out;
}

}  // namespace parvelo
