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

/** Runs `edit` on every `all_cards` entry with `card_id`; returns how many it
 *  reached. Each entry is edited as a copy that replaces it, so the window's
 *  model, which shares the old record, sees the change at the next filter pass. */
template <typename Edit>
std::size_t edit_cards(DashboardContext& context, const std::string& card_id, Edit edit) {
    std::size_t edited = 0;
    for (std::size_t i = 0; i < context.card_list.all_cards.size(); ++i) {
        if (context.card_list.all_cards[i].card_id != card_id) continue;
        (void)context.card_list.all_cards.update(i, edit);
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

/** Applies each row's shipment status to its archive record with one save;
 *  only the rows whose archive state moved are replaced. */
void apply_shipment_statuses(DashboardContext& context, AllCards& rows, std::int64_t now);
/** The same through `archive` alone, for rows just built, which no context
 *  holds yet (edited in place). */
void apply_shipment_statuses(ArchiveStore& archive, CardRows& rows, std::int64_t now);

/** Draws each row as the archive store now holds it. */
void show_archive_states(const DashboardContext& context, AllCards& rows);
void show_archive_states(const ArchiveStore& archive, CardRows& rows);

}  // namespace parvelo
