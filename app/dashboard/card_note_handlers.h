#pragma once
/** The card note editor's "Save": the note goes to the card the editor was
 *  opened for, by its card id, and shows on the card only once the data
 *  client has stored it. */
#include "app/dashboard/dashboard_context.h"

#include <memory>
#include <string>

namespace parvelo {

class MainWindow;

void register_card_note_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context);

/** Resolves `card_index` to its card at once. An empty (blank) text or the
 *  card's note as it stands does nothing. A stored note becomes the card's
 *  note in every row of the card and closes the card's editor; a refused one
 *  shows the client's error as an error toast and leaves the draft open. */
void handle_save_card_note(DashboardContext& context, int card_index, const std::string& text);

}  // namespace parvelo
