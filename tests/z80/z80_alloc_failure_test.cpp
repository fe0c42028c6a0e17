// The flag tables' allocation failing: z80_init reports it, changes nothing,
// and the CPU does not run until a later z80_init succeeds. Array new is
// replaced in this program so that the test can refuse the 128 KB tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "z80/z80_internal.h"

namespace {
int refused_allocations; // the next n large array allocations fail
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (size == Z80_ARITH_TABLE_SIZE && refused_allocations > 0) {
        refused_allocations--;
        return nullptr;
    }
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size) {
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

uint8_t memory[0x10000];

void set_up_nops() {
    for (int page = 0; page < Z80_PAGE_COUNT; page++)
        z80_read_pages[page] = memory + page * Z80_PAGE_SIZE;
    z80_write_byte = [](int address, int value) { memory[address] = static_cast<uint8_t>(value); };
}

TEST(FlagTableAllocation, FailureIsReportedAndTheCoreDoesNotRun) {
    set_up_nops();
    for (int refused : {1, 2}) { // the first table, then the second one
        SCOPED_TRACE(refused);
        z80_free_tables();
        if (refused == 2) {
            // The second allocation alone fails: the first table stays allocated, unfilled.
            refused_allocations = 0;
            z80_flags_add = new (std::nothrow) uint8_t[Z80_ARITH_TABLE_SIZE];
            refused_allocations = 1;
        } else {
            refused_allocations = 1;
        }
        z80_regs.pc = 0x1234;
        z80_regs.sp = 0x5678;
        EXPECT_FALSE(z80_init(0, 0, nullptr, nullptr));
        EXPECT_EQ(z80_regs.pc, 0x1234u); // the block is untouched
        EXPECT_EQ(z80_regs.sp, 0x5678u);

        z80_clear_cycle_total();
        z80_execute(100);
        EXPECT_EQ(z80_regs.pc, 0x1234u);
        EXPECT_EQ(z80_cycles_elapsed(), 0);

        ASSERT_TRUE(z80_init(0, 0, nullptr, nullptr));
        EXPECT_EQ(z80_flags_add[0x7F80], 0x94);
        EXPECT_EQ(z80_flags_sub[0x8000 | 0x7F], 0x3E);
        z80_execute(100);
        EXPECT_EQ(z80_cycles_elapsed(), 100);
    }
}

} // namespace
