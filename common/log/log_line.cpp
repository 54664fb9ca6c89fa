#include "common/log/log_line.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace parvelo {

void log_line(std::string_view line) {
    // A line with a NUL in it ends there, as a C string would.
    line = line.substr(0, line.find('\0'));
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line);
    whole.push_back('\n');
    // stdio locks each call already; the mutex also orders lines against a
    // flush of another caller's line, and one fwrite keeps the line whole.
    static std::mutex writing;
    std::lock_guard lock(writing);
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
}

}  // namespace parvelo
