// A watch on the C allocator for programs that test how much memory a reader
// asks for: malloc, calloc and realloc are replaced by ones that remember the
// largest request. Link largest_malloc.cpp into exactly such a program.
#pragma once

#include <cstddef>

namespace largest_malloc {
// The largest request since it was last set to 0, in bytes.
extern size_t largest;
} // namespace largest_malloc
