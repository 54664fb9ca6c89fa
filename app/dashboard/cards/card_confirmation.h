#pragma once
/** The short confirmations a card tile shows after an action succeeded
 *  ("Saved" in the recipient detail panel, "Copied!" on Copy Rx), set in the
 *  window's card row state by card id, on the UI thread, once the write or
 *  the copy is known to have worked; nothing sets them beforehand.
 *
 *  Each confirmation has a 2000 ms timer whose end the tile keeps as a
 *  deadline. A confirmation already running keeps its deadline, so a second
 *  success within the time does not lengthen it. */
#include "app/dashboard/dashboard_context.h"

#include <chrono>
#include <string>

namespace parvelo {

inline constexpr std::chrono::milliseconds card_confirmation_time{2000};

/** "Saved": `detail_saved`, `saved_timer_running`, `saved_timer_deadline`;
 *  the one confirmation of every recipient field's save. False when the
 *  window is gone or does not hold the card. */
bool confirm_card_saved(DashboardContext& context, const std::string& card_id);

/** "Copied!": `rx_copied`, `copied_timer_running`, `copied_timer_deadline`. */
bool confirm_rx_copied(DashboardContext& context, const std::string& card_id);

}  // namespace parvelo
