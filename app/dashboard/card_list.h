#pragma once
/** What the card area shows: `apply_filters` fills `cards`, the counts and,
 *  on the grid tabs, the recipient or product tiles from `all_cards` and the
 *  current tab's state; `rebuild_status_chips` the chip row;
 *  `refresh_products_grid` the products grid from the catalogue. They read
 *  the context and write only the window; the window must be usable. */
#include "app/dashboard/dashboard_context.h"

namespace parvelo {

void apply_filters(DashboardContext& context);
void rebuild_status_chips(DashboardContext& context);
/** `filtered` says the caller has just run `apply_filters` on the same state:
 *  an empty catalogue then needs no second pass. */
void refresh_products_grid(DashboardContext& context, bool filtered = false);

/** Shows the current tab as its state describes it: a grid tab opens on its
 *  grid the first time, the search box shows the tab's own search, then the
 *  chips and the filters. */
void restore_tab_view(DashboardContext& context);

}  // namespace parvelo
