// A game whose CPU flag tables cannot be allocated is refused by machine_init
// instead of starting a CPU that would never run. Array new is replaced in this
// program so that the test can refuse the two 128 KB tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "machine_fixture.h"
#include "z80/z80_internal.h"

namespace {
bool refuse_tables;
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (refuse_tables && size == Z80_ARITH_TABLE_SIZE) return nullptr;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size) {
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(MachineInit, RefusesTheGameWhenTheCpuTablesCannotBeAllocated) {
    std::vector<uint8_t> image = code_image({0x18, 0xFE}); // JR $
    z80_free_tables();
    refuse_tables = true;
    insert_cart(image, MAPPER_SEGA);
    machine.console = CONSOLE_GG;
    EXPECT_EQ(machine_init(), 0);
    EXPECT_EQ(machine.console, CONSOLE_GG); // nothing set up for the refused game

    refuse_tables = false;
    EXPECT_EQ(machine_init(), 1);
}
