#include "platform/heap/heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace parvelo::platform {
namespace {

// Linked like the program: if the huge-page heap were dropped at link time,
// or stopped reading its settings, the program would run on the system heap
// with nothing to tell.
TEST(Heap, TheProgramsHeapAsksForHugePagesAndServesAllocations) {
#ifdef PARVELO_HUGE_PAGE_HEAP
    EXPECT_EQ(heap_description(), "huge pages: always");
#else
    EXPECT_EQ(heap_description(), "system heap");
#endif
    // Memory from either side of the C++ and C interfaces goes back the same way.
    auto block = std::make_unique<char[]>(3 << 20);
    block[(3 << 20) - 1] = 'x';
    EXPECT_EQ(block[(3 << 20) - 1], 'x');
    void* raw = std::malloc(64);
    ASSERT_NE(raw, nullptr);
    std::free(raw);
}

}  // namespace
}  // namespace parvelo::platform
