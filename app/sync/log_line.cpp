/*
 * Writes a diagnostic line to standard error, ignoring fprintf's result.
 */
#include "app/sync/log_line.h"

#include <cstdio>

namespace parvelo {

void log_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace parvelo
