#pragma once
/** The recipient picker's screen rules: what its close paths and its
 * new-recipient form do to the window's picker properties. `MainWindow`'s
 * invokables of the same names forward here, so the QML and the tests keep
 * raising them on the window while the rules live with the picker.
 *
 * UI thread only, like the window they act on.
 */
#include <string_view>

namespace parvelo {

class MainWindow;

namespace picker_rules {

/** Whether a new recipient may take `name`: not blank once Unicode white
 *  space is trimmed from both ends. */
[[nodiscard]] bool recipient_name_usable(std::string_view name);

/** Backdrop, close button, Escape: empties the picker's texts, then closes it
 *  through the window's own `close_recipient_picker`. */
void close_sequence(MainWindow& window);

/** "Create & Assign": unless the name is blank, empties the search text,
 *  closes the form, raises `create_recipient_submitted` with
 *  `picker_card_index` and the name as typed, then empties the name. */
void form_submitted(MainWindow& window);

/** Whatever closed the picker: empties its new-recipient form. */
void picker_closed(MainWindow& window);

}  // namespace picker_rules
}  // namespace parvelo
