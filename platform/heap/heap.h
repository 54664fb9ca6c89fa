#pragma once
/** The program's heap. The program and the window benchmark link a heap
 *  that backs its memory with transparent huge pages where the kernel offers
 *  them (a build option, off in the sanitizer builds, whose runtimes bring
 *  their own heap). Where first touching a page is costly, as on many
 *  virtual machines, faulting in 4 KiB pages one by one cost more at
 *  start-up than building 10,000 cards' records did. */
#include <string>

namespace parvelo::platform {

/** How the heap hands out memory, for a benchmark's or a log's first line:
 *  "huge pages: always" when huge pages are asked for, "system heap" when
 *  the program runs on the C library's own heap. */
[[nodiscard]] std::string heap_description();

}  // namespace parvelo::platform
