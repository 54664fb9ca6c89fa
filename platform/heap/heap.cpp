#include "platform/heap/heap.h"

#include <jemalloc/jemalloc.h>

#include <cstddef>

// Read by the heap when it starts, before main: back its memory with huge
// pages (the kernel's "madvise" mode gives them only to memory that asks),
// its own bookkeeping as well.
extern "C" {
const char* malloc_conf = "thp:always,metadata_thp:always";
}

namespace parvelo::platform {

std::string heap_description() {
    const char* thp = nullptr;
    std::size_t size = sizeof thp;
    if (mallctl("opt.thp", &thp, &size, nullptr, 0) != 0 || thp == nullptr) return "system heap";
    return std::string("huge pages: ") + thp;
}

}  // namespace parvelo::platform
