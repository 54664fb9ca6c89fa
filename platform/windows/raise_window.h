#pragma once
/** Bringing another program's window to the front, as far as the desktop
 *  lets a program ask for it. */
#include <string_view>

namespace parvelo::platform {

/** On an X11 display (DISPLAY set), asks the window manager to activate the
 *  first managed top-level window, in its client-list order, whose title
 *  contains `title_part` (case-sensitive). Says whether it asked; it does not
 *  know whether the window manager obeyed. Elsewhere, or with no match, it
 *  does nothing and returns false. */
bool raise_first_window_titled(std::string_view title_part);

}  // namespace parvelo::platform
