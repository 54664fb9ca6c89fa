#pragma once
/** The card note editor's "Save": the note goes to the card the editor was
 *  opened for, by its card id, and shows on the card only once the data
 *  client has stored it. */
#include "app/dashboard/dashboard_context.h"

#include <memory>
#include <string>
#include <string_view>

namespace parvelo {

class MainWindow;

void register_card_note_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context);

/** The rule the tile's Save follows too: a draft blank after trimming, or
 *  the card's newest note unchanged, is not saved. */
[[nodiscard]] bool note_draft_can_be_saved(std::string_view draft, std::string_view latest_note);

/** Resolves `card_index` to its card at once. A draft that cannot be saved
 *  does nothing. A card without a recipient refuses the note with an error
 *  toast before anything is written, and its editor stays open with the
 *  draft. A stored note becomes the card's
 *  note in every row of the card and closes the card's editor; a refused one
 *  shows the client's error as an error toast and leaves the draft open. */
void handle_save_card_note(DashboardContext& context, int card_index, const std::string& text);

}  // namespace parvelo
