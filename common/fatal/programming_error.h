#pragma once
/** A broken rule of the code's own use, such as window work off the UI thread:
 *  a programming error, loud in a debug build.
 *
 *  Any thread may call it. In a build without NDEBUG a rule that does not
 *  hold writes "programming error: {rule}" as one line to standard error and
 *  aborts, so a test or a developer sees the caller at fault; in a release
 *  build the caller's own guard handles it as before. */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace parvelo {

/** Whether `holds`; without NDEBUG a false `holds` aborts the process, naming `rule`. */
[[nodiscard]] inline bool expect_rule(bool holds, [[maybe_unused]] std::string_view rule) {
#ifndef NDEBUG
    if (!holds) {
        const std::string line = "programming error: " + std::string(rule) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        std::abort();
    }
#endif
    return holds;
}

}  // namespace parvelo
