#include "tests/common/largest_malloc.h"

#include <dlfcn.h>

#include <cstring>

namespace largest_malloc {
size_t largest = 0;
} // namespace largest_malloc

// A sanitizer's run-time asks for memory before it has set itself up: these
// functions must run without its checks.
#define UNCHECKED __attribute__((no_sanitize("address", "undefined")))

using Malloc = void* (*)(size_t);
using Calloc = void* (*)(size_t, size_t);
using Realloc = void* (*)(void*, size_t);
using Free = void (*)(void*);

// The allocator the program would have had (the C library's, or a
// sanitizer's), found on first use. Looking it up may itself ask calloc for
// a little memory: that comes from a small static area that is never freed.
struct RealAllocator {
    Malloc malloc;
    Calloc calloc;
    Realloc realloc;
    Free free;
    bool resolving;
    alignas(16) unsigned char early[4096];
    size_t early_used;
};
static RealAllocator real;

UNCHECKED static void resolve() {
    if (real.free != nullptr || real.resolving) return;
    real.resolving = true;
    real.malloc = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
    real.calloc = reinterpret_cast<Calloc>(dlsym(RTLD_NEXT, "calloc"));
    real.realloc = reinterpret_cast<Realloc>(dlsym(RTLD_NEXT, "realloc"));
    real.free = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "free"));
    real.resolving = false;
}

UNCHECKED static void* early_block(size_t size) {
    const size_t rounded = (size + 15) & ~size_t{15};
    if (rounded > sizeof real.early - real.early_used) return nullptr;
    void* p = real.early + real.early_used;
    real.early_used += rounded;
    return p;
}

UNCHECKED static bool is_early(const void* p) {
    const auto* byte = static_cast<const unsigned char*>(p);
    return byte >= real.early && byte < real.early + sizeof real.early;
}

UNCHECKED static void note(size_t size) {
    size_t seen = __atomic_load_n(&largest_malloc::largest, __ATOMIC_RELAXED);
    while (size > seen && !__atomic_compare_exchange_n(&largest_malloc::largest, &seen, size, true,
                                                       __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

extern "C" UNCHECKED void* malloc(size_t size) {
    resolve();
    if (real.malloc == nullptr) return early_block(size);
    note(size);
    return real.malloc(size);
}

extern "C" UNCHECKED void* calloc(size_t count, size_t size) {
    resolve();
    if (real.calloc == nullptr) return early_block(count * size); // zero: static storage
    note(count * size);
    return real.calloc(count, size);
}

extern "C" UNCHECKED void* realloc(void* p, size_t size) {
    resolve();
    note(size);
    if (p != nullptr && is_early(p)) {
        void* moved = real.malloc(size);
        const size_t held =
            static_cast<size_t>(real.early + sizeof real.early - static_cast<unsigned char*>(p));
        if (moved != nullptr) std::memcpy(moved, p, size < held ? size : held);
        return moved;
    }
    return real.realloc(p, size);
}

extern "C" UNCHECKED void free(void* p) {
    if (p == nullptr || is_early(p)) return;
    resolve();
    real.free(p);
}
