#pragma once
/** The main window's header texts and the connection indicator. */
#include <string>

namespace parvelo {

[[nodiscard]] std::string connection_status_text(int status);
/** "#rrggbb" of the connection dot. */
[[nodiscard]] std::string connection_status_color(int status);

/** "1 edit pending", "<n> edits pending". */
[[nodiscard]] std::string pending_edits_text(int count);

}  // namespace parvelo
