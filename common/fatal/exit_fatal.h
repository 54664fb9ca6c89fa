#pragma once
/** The end of the process on a broken invariant. */
#include <string_view>

namespace parvelo {

/** Writes `message` and a line break to standard error and ends the process
 *  with status 101. Background threads may be mid-call, so no static
 *  destructors run. */
[[noreturn]] void exit_fatal(std::string_view message);

}  // namespace parvelo
