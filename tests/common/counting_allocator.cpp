/*
 * Routes the replaced forms of operator new and delete through allocate and release, which share
 * the counters. A successful request raises live_blocks and the release of a non-null block lowers
 * it, so an unchanged count means nothing leaked.
 */
#include "tests/common/counting_allocator.h"

#include <cstdlib>
#include <new>

namespace counting_allocator {
long live_blocks = 0;
long requests = 0;
long fail_at = -1;
} // namespace counting_allocator

using namespace counting_allocator;

static void* allocate(std::size_t size) {
    requests++;
    // The refused request still counts: with fail_at at 3 the third fails and the fourth goes
    // through.
    if (requests == fail_at) return nullptr;
    // malloc(0) may return null, which would look like exhausted memory.
    void* p = std::malloc(size ? size : 1);
    if (p) live_blocks++;
    return p;
}

static void release(void* p) {
    if (!p) return;
    live_blocks--;
    std::free(p);
}

void* operator new(std::size_t size) {
    void* p = allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
