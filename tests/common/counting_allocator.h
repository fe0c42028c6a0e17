// A replacement of the global allocator for programs that test creation under
// memory exhaustion: it counts live blocks and can refuse the n-th request.
// Link counting_allocator.cpp into exactly such a program.
#pragma once

namespace counting_allocator {
extern long live_blocks;
extern long requests;
extern long fail_at; // the request number that fails; -1 never
} // namespace counting_allocator
