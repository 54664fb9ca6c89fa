#pragma once
/** The recipient handlers: the detail panel's purpose and Vision Rx saves,
 *  written back to the GitHub Project, and the recipient picker (open,
 *  search, assign an existing recipient, create and assign a new one).
 *
 *  A save shows the new value at once on every card with the card's id and
 *  writes the recipient's SQLite row and the Project in a background job,
 *  the row's value held newer than a sync pass that read the Project before
 *  the write. The card shows "Saved" only when the write succeeded, then a
 *  pass is asked for; a failed write puts the old value back on the card and
 *  in the row and says why. A card without a recipient refuses the save
 *  before any network call.
 *  The picker works on the card it was opened for, by card id: the row
 *  index of a later callback is not trusted. Assigning stores the card under
 *  the recipient first and changes the window only when that worked; when
 *  the Project link is not written the toast says why. A save's result is
 *  applied only while its card is still there; a link's or a create's
 *  failure is always reported. */
#include "app/dashboard/dashboard_context.h"
#include "app/dashboard/recipients/project_write_back.h"

#include <memory>
#include <string>

namespace parvelo {

class MainWindow;

/** What the recipient handlers reach besides the window; tests replace it. */
struct RecipientServices {
    /** `gh` on PATH when unset. */
    WriteBackClientMaker make_project_client;
};

/** Registers the seven handlers; unset services get their defaults. */
void register_recipient_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                 RecipientServices services = {});

void handle_save_purpose(DashboardContext& context, const RecipientServices& services, int card_index,
                         const std::string& purpose);
void handle_save_rx_od(DashboardContext& context, const RecipientServices& services, int card_index,
                       const std::string& value);
void handle_save_rx_os(DashboardContext& context, const RecipientServices& services, int card_index,
                       const std::string& value);
void handle_open_recipient_picker(DashboardContext& context, int card_index);
void handle_recipient_search_changed(DashboardContext& context, const std::string& text);
/** Assigns the recipient to the card the picker was opened for. */
void handle_assign_recipient(DashboardContext& context, const RecipientServices& services,
                             const std::string& recipient_key);
/** Gives the picker's card a new recipient named `name` (trimmed; a blank
 *  name changes nothing). */
void handle_create_and_assign_recipient(DashboardContext& context, const RecipientServices& services,
                                        const std::string& name);

}  // namespace parvelo
