/*
 * Fixed answer for programs linked without heap.cpp, which defines the same function.
 */
#include "platform/heap/heap.h"

namespace parvelo::platform {

std::string heap_description() { return "system heap"; }

}  // namespace parvelo::platform
