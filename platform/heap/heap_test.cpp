#include "platform/heap/heap.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace parvelo::platform
