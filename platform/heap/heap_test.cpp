#include "platform/heap/heap.h"

#include <gtest/gtest.h>

#ifdef PARVELO_HUGE_PAGE_HEAP
#include <jemalloc/jemalloc.h>
#endif

#include <cstddef>

namespace parvelo::platform {
namespace {

// Linked like the program. Were the settings the heap reads at start no
// longer found (a renamed or C++-mangled name, the object left out), the
// program would run on 4 KiB pages with nothing to tell.
TEST(Heap, TheProgramsHeapAsksForHugePages) {
#ifdef PARVELO_HUGE_PAGE_HEAP
    EXPECT_EQ(heap_description(), "huge pages: always");
#else
    EXPECT_EQ(heap_description(), "system heap");
#endif
}

#ifdef PARVELO_HUGE_PAGE_HEAP
// The start-up read, the sync thread and the UI thread reuse each other's
// freed memory only when they share the arena; a setting lost would show
// only as a higher peak.
TEST(Heap, EveryThreadSharesOneArena) {
    unsigned arenas = 0;
    std::size_t size = sizeof arenas;
    ASSERT_EQ(mallctl("opt.narenas", &arenas, &size, nullptr, 0), 0);
    EXPECT_EQ(arenas, 1U);
}
#endif

}  // namespace
}  // namespace parvelo::platform
