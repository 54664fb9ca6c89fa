#pragma once
/** What every card handler does first: read the callback's row once, take its
 *  `card_id`, and edit every `all_cards` entry with that id. A row index is
 *  valid only while the handler that received it runs; nothing keeps one. */
#include "app/dashboard/dashboard_context.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parvelo {

class MainWindow;

/** The row `card_index` names in the window's `cards`, none outside them. */
[[nodiscard]] std::optional<CardData> row_at(const MainWindow& window, int card_index);

/** The first `all_cards` entry with `card_id`, null when none has it. */
[[nodiscard]] const CardData* find_card(const DashboardContext& context, const std::string& card_id);

/** Runs `edit` on every `all_cards` entry with `card_id`; returns how many it reached. */
template <typename Edit>
std::size_t edit_cards(DashboardContext& context, const std::string& card_id, Edit edit) {
    std::size_t edited = 0;
    for (auto& card : context.all_cards) {
        if (card.card_id != card_id) continue;
        edit(card);
        ++edited;
    }
    return edited;
}

/** Reads the row at `card_index`, then edits every entry with its card id.
 *  Returns the row as it was read, none when there is no such row. */
template <typename Edit>
std::optional<CardData> edit_cards_of_row(DashboardContext& context, const MainWindow& window, int card_index,
                                          Edit edit) {
    auto row = row_at(window, card_index);
    if (row) edit_cards(context, row->card_id, edit);
    return row;
}

/** Applies each row's shipment status to its archive record with one save. */
void apply_shipment_statuses(DashboardContext& context, std::vector<CardData>& rows, std::int64_t now);
/** The same through `archive` alone, for rows no context holds yet. */
void apply_shipment_statuses(ArchiveStore& archive, std::vector<CardData>& rows, std::int64_t now);

/** Draws each row as the archive store now holds it. */
void show_archive_states(const DashboardContext& context, std::vector<CardData>& rows);
void show_archive_states(const ArchiveStore& archive, std::vector<CardData>& rows);

}  // namespace parvelo
