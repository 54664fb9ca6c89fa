#pragma once
/** What every save of the recipient detail panel does on the UI thread around
 *  its job. A card without a recipient refuses the save before any network
 *  call. A save that did not happen gives the panel back the value it
 *  measures the field's draft against, so the user's text shows as not saved
 *  and Save is offered again. */
#include "app/dashboard/dashboard_context.h"

#include <string>
#include <string_view>

namespace parvelo {

/** The toast of a save refused on a card without a recipient. */
inline constexpr std::string_view recipient_needed_text = "Not saved: pick a recipient for this card first.";

/** The card row state text (card_row_state.h) in which the panel keeps what
 *  a field's draft is measured against besides the record: the record when
 *  the panel opened, then the value last saved from it. */
struct PanelField {
    const char* opened_state;
};

inline constexpr PanelField panel_rx_od{"rx_od_opened"};
inline constexpr PanelField panel_rx_os{"rx_os_opened"};
inline constexpr PanelField panel_purpose{"purpose_opened"};
inline constexpr PanelField panel_discord_username{"discord_username_opened"};

/** A save of `attempted` that did not happen: the panel measures the field
 *  against `previous` again, unless a later save has been raised since. */
void reopen_panel_field(DashboardContext& context, const std::string& card_id, PanelField field,
                        const std::string& attempted, const std::string& previous);

/** Refuses the save of `attempted` when `row` has no recipient: the toast,
 *  and the panel measures the field against `stored` (the card's value)
 *  again. True when refused. */
bool refuse_without_recipient(DashboardContext& context, const CardData& row, PanelField field,
                              const std::string& attempted, const std::string& stored);

}  // namespace parvelo
