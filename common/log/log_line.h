#pragma once
/** The program's one diagnostic sink: "[sync] ...", "[flusher] ...",
 *  "[on_sync_complete] ...", a job's failure, start-up's notes.
 *
 *  Any thread may call it. Each line reaches standard error in one write
 *  under one lock, so lines of the UI thread, the sync thread, the flusher
 *  and the job runner's workers never interleave mid-line. Code that
 *  reports something a reader needs calls this rather than `std::cerr`,
 *  whose pieces are written one by one. */
#include <sstream>
#include <string_view>

namespace parvelo {

/** Writes `line` and a newline to standard error as one whole line (up to an
 *  embedded NUL, if any). */
void log_line(std::string_view line);

/** `log_line` of the parts streamed one after another, for a line that mixes
 *  texts and numbers. */
template <typename... Parts>
void log_parts(const Parts&... parts) {
    std::ostringstream line;
    (line << ... << parts);
    log_line(line.view());
}

}  // namespace parvelo
