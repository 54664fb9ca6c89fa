#include "platform/heap/heap.h"

#include <jemalloc/jemalloc.h>

#include <cstddef>

// Read by the heap when it starts, before main: back its memory with huge
// pages (the kernel's "madvise" mode gives them only to memory that asks),
// its own bookkeeping as well. One arena for every thread: the threads take
// turns with the cards (start-up reads them on one, the sync thread builds
// each result, the UI thread keeps them), and with an arena per thread the
// memory one of them freed stayed resident where the next could not reuse
// it, so the peak was the sum of their peaks. Each thread's cache still
// serves most allocations without the arena's lock.
extern "C" {
const char* malloc_conf = "thp:always,metadata_thp:always,narenas:1";
}

namespace parvelo::platform {

std::string heap_description() {
    const char* thp = nullptr;
    std::size_t size = sizeof thp;
    if (mallctl("opt.thp", &thp, &size, nullptr, 0) != 0 || thp == nullptr) return "system heap";
    return std::string("huge pages: ") + thp;
}

}  // namespace parvelo::platform
