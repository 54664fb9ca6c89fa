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
    const auto& cards = context.card_list.all_cards.rows();
    const auto found =
        std::find_if(cards.begin(), cards.end(), [&](const CardData& card) { return card.card_id == card_id; });
    return found == cards.end() ? nullptr : &*found;
}

namespace {

// The archive state of row `i` becomes `state`; a row already there is not
// touched. Rows not yet in `all_cards` are just built: nobody else holds them.
void put_archive_state(CardRows& rows, std::size_t i, int state) {
    if (rows[i].archive_state != state) rows.edit_unshared(i, [state](CardData& row) { row.archive_state = state; });
}
void put_archive_state(AllCards& rows, std::size_t i, int state) {
    if (rows[i].archive_state != state) (void)rows.update(i, [state](CardData& row) { row.archive_state = state; });
}

template <typename Rows>
void apply_statuses(ArchiveStore& archive, Rows& rows, std::int64_t now) {
    // Views of the rows' own texts: the rows are only edited once every record is known.
    std::vector<CardShipmentStatus> cards;
    cards.reserve(rows.size());
    for (const auto& row : rows) cards.push_back({row.card_id, row.shipment_status});
    const auto records = archive.apply_shipment_statuses(cards, now);
    for (std::size_t i = 0; i < rows.size(); ++i) put_archive_state(rows, i, static_cast<int>(records[i].state));
}

template <typename Rows>
void show_states(const ArchiveStore& archive, Rows& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        put_archive_state(rows, i, static_cast<int>(archive.archive_state_of(rows[i].card_id)));
    }
}

}  // namespace

void apply_shipment_statuses(DashboardContext& context, AllCards& rows, std::int64_t now) {
    ArchiveStore& archive = context.state.archive;
    // A row still the record it was when the rule was last applied to every
    // row, at the store's same revision, gives the same state again: only
    // the rows changed since are looked up, in their order.
    auto looked_up = rows.changed_since_mark(archive.revision());
    if (!looked_up) {
        looked_up.emplace(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) (*looked_up)[i] = i;
    }
    std::vector<CardShipmentStatus> cards;
    cards.reserve(looked_up->size());
    for (const auto i : *looked_up) cards.push_back({rows[i].card_id, rows[i].shipment_status});
    const auto records = archive.apply_shipment_statuses(cards, now);
    for (std::size_t k = 0; k < looked_up->size(); ++k) {
        put_archive_state(rows, (*looked_up)[k], static_cast<int>(records[k].state));
    }
    rows.mark(archive.revision());
}

void apply_shipment_statuses(ArchiveStore& archive, CardRows& rows, std::int64_t now) {
    apply_statuses(archive, rows, now);
}

void show_archive_states(const DashboardContext& context, AllCards& rows) { show_states(context.state.archive, rows); }

void show_archive_states(const ArchiveStore& archive, CardRows& rows) { show_states(archive, rows); }

}  // namespace parvelo
