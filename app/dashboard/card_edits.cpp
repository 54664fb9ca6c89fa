#include "app/dashboard/card_edits.h"

#include "app/ui/main_window.h"

#include <algorithm>
#include <utility>

namespace parvelo {

std::optional<CardData> row_at(const MainWindow& window, int card_index) {
    const auto& rows = window.get_cards();
    if (card_index < 0 || static_cast<std::size_t>(card_index) >= rows.size()) return std::nullopt;
    return rows[static_cast<std::size_t>(card_index)];
}

const CardData* find_card(const DashboardContext& context, const std::string& card_id) {
    const auto& cards = context.all_cards.rows();
    const auto found =
        std::find_if(cards.begin(), cards.end(), [&](const CardData& card) { return card.card_id == card_id; });
    return found == cards.end() ? nullptr : &*found;
}

void apply_shipment_statuses(DashboardContext& context, std::vector<CardData>& rows, std::int64_t now) {
    apply_shipment_statuses(context.state.archive, rows, now);
}

void apply_shipment_statuses(ArchiveStore& archive, std::vector<CardData>& rows, std::int64_t now) {
    std::vector<std::pair<std::string, std::string>> cards;
    cards.reserve(rows.size());
    for (const auto& row : rows) cards.emplace_back(row.card_id, row.shipment_status);
    const auto records = archive.apply_shipment_statuses(cards, now);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].archive_state = static_cast<int>(records[i].state);
}

void show_archive_states(const DashboardContext& context, std::vector<CardData>& rows) {
    show_archive_states(context.state.archive, rows);
}

void show_archive_states(const ArchiveStore& archive, std::vector<CardData>& rows) {
    for (auto& row : rows) row.archive_state = static_cast<int>(archive.archive_state_of(row.card_id));
}

}  // namespace parvelo
