#pragma once
/** The main window's header texts and the connection indicator. */
#include "app/connection_status.h"

#include <string>

namespace parvelo {

/** "#rrggbb" of the connection dot. */
[[nodiscard]] std::string connection_status_color(int status);

/** "1 edit pending", "<n> edits pending". */
[[nodiscard]] std::string pending_edits_text(int count);

}  // namespace parvelo
