#pragma once
/** The diagnostic lines of the sync side ("[sync] ...", "[flusher] ...").
 *
 * Each line goes to standard error in one write, so lines of the sync thread,
 * the flusher and note syncs never interleave mid-line.
 */
#include <string>

namespace parvelo {

/** Writes `line` and a newline to standard error (up to an embedded NUL, if any). */
void log_line(const std::string& line);

}  // namespace parvelo
