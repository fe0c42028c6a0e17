// The core outside the instructions: init and reset, interrupt lines and
// acceptance, HALT, the budget and the cycle counters, prefix floods and the
// stored register block.
#include <cstring>

#include "tests/z80/z80_test_machine.h"

namespace {

using CoreTest = Z80Machine;

// The registers are dirtied first, so a field that z80_init left alone would fail its check.
// Afterwards the pairs not named one by one must be 0, while IX and IY start at 0xFFFF and AF at
// 0x0040.
TEST_F(CoreTest, InitSetsThePowerOnValues) {
    z80_regs.bc = 0x1234;
    z80_regs.r = 0x55;
    z80_regs.iff1 = 1;
    int param;
    auto ack = [](int) { return 0; };
    ASSERT_TRUE(z80_init(7, 9, &param, ack));
    EXPECT_EQ(z80_regs.pc, 0u);
    EXPECT_EQ(z80_regs.sp, 0xDFF0u);
    EXPECT_EQ(z80_regs.af, 0x0040u);
    EXPECT_EQ(z80_regs.ix, 0xFFFFu);
    EXPECT_EQ(z80_regs.iy, 0xFFFFu);
    for (uint32_t pair : {z80_regs.bc, z80_regs.de, z80_regs.hl, z80_regs.wz, z80_regs.af2,
                          z80_regs.bc2, z80_regs.de2, z80_regs.hl2})
        EXPECT_EQ(pair, 0u);
    EXPECT_EQ(z80_regs.r, 0);
    // OR-ing the fields gives 0 only if each of them is 0, so one check covers the four.
    EXPECT_EQ(z80_regs.iff1 | z80_regs.iff2 | z80_regs.interrupt_mode | z80_regs.ei_delay, 0);
    EXPECT_EQ(z80_regs.init_param, &param);
    // The unary plus turns the captureless lambda into a plain function pointer, which can be
    // compared with the stored hook.
    EXPECT_EQ(z80_regs.irq_acknowledge, +ack);
    EXPECT_EQ(z80_cycle_tables[0], z80_cycles_main);
    EXPECT_EQ(z80_cycle_tables[5], z80_cycles_extra);
}

TEST_F(CoreTest, ResetClearsControlStateAndKeepsRegistersAndPendingNmi) {
    // The whole record is set, with nmi_line at 0, so that raising the line below is a rising edge
    // and latches an NMI. The acknowledge hook is carried over from the live record.
    z80_regs = {.pc = 0x1234,
                .sp = 0x4321,
                .af = 0x1122,
                .bc = 0x3344,
                .de = 0x5566,
                .hl = 0x7788,
                .ix = 0x99AA,
                .iy = 0xBBCC,
                .wz = 0xDDEE,
                .af2 = 1,
                .bc2 = 2,
                .de2 = 3,
                .hl2 = 4,
                .r = 0x77,
                .r_bit7 = 0x80,
                .iff1 = 1,
                .iff2 = 1,
                .halted = 1,
                .interrupt_mode = 2,
                .i = 0x12,
                .nmi_line = 0,
                .nmi_pending = 0,
                .irq_line = 0,
                .ei_delay = 1,
                .spare = 0,
                .init_param = nullptr,
                .irq_acknowledge = z80_regs.irq_acknowledge};
    z80_set_interrupt_line(Z80_NMI_LINE, 1);
    // Taken after the NMI is latched and before the reset: the values that must survive are
    // compared with this copy.
    Z80Registers before = z80_regs;
    z80_reset();
    EXPECT_EQ(z80_regs.pc | z80_regs.wz, 0u);
    EXPECT_EQ(z80_regs.r | z80_regs.r_bit7 | z80_regs.i | z80_regs.interrupt_mode, 0);
    EXPECT_EQ(z80_regs.iff1 | z80_regs.iff2 | z80_regs.halted | z80_regs.ei_delay, 0);
    EXPECT_EQ(z80_regs.sp, before.sp);
    EXPECT_EQ(z80_regs.af, before.af);
    EXPECT_EQ(z80_regs.hl2, before.hl2);
    EXPECT_EQ(z80_regs.iy, before.iy);
    EXPECT_EQ(z80_regs.irq_acknowledge, before.irq_acknowledge);
    // A budget of 0 runs no instruction but still takes a pending NMI, so arriving at 0x0066 shows
    // that the reset kept it. The reset has just cleared IFF1, which does not hold an NMI back.
    run(0);
    EXPECT_EQ(z80_regs.pc, 0x0066u);
}

// Only a change from 0 to 1 counts. Levels 1, 1 give one NMI because the second call sees no edge;
// 1, 0, 1 gives two; the fall in 1, 0 adds none.
TEST_F(CoreTest, NmiIsEdgeTriggered) {
    struct Case {
        std::vector<int> levels;
        int nmis;
    };
    const Case cases[] = {{{1, 1}, 1}, {{1, 0, 1}, 2}, {{0, 0}, 0}, {{1, 0}, 1}};
    for (const Case& c : cases) {
        // Each case starts with the line low, or a level left high by the case before would hide
        // its first edge.
        z80_regs.nmi_line = 0;
        z80_regs.sp = 0xF000;
        int taken = 0;
        for (int level : c.levels) {
            z80_set_interrupt_line(Z80_NMI_LINE, level);
            // PC goes back to 0x0200 before each run, so 0x0066 can only come from an NMI taken at
            // this level.
            z80_regs.pc = 0x0200; // NOPs
            run(0);
            taken += z80_regs.pc == 0x0066;
        }
        EXPECT_EQ(taken, c.nmis);
    }
}

TEST_F(CoreTest, EveryLineButTheNmiIsTheMaskableLine) {
    for (int line : {0, 5}) {
        z80_set_interrupt_line(line, 1);
        EXPECT_EQ(z80_regs.irq_line, 1) << line;
        EXPECT_EQ(z80_regs.nmi_pending, 0);
        z80_set_interrupt_line(line, 0);
        EXPECT_EQ(z80_regs.irq_line, 0);
    }
}

// An instruction starts while any budget is left and runs to its end: a NOP of 4 cycles on a
// budget of 1 leaves 1 - 4 = -3, and run returns the 4 cycles used.
TEST_F(CoreTest, BudgetOfOneRunsOneInstruction) {
    EXPECT_EQ(run(1), 4);
    EXPECT_EQ(z80_cycles_left, -3);
    EXPECT_EQ(z80_regs.pc, 1u);
}

TEST_F(CoreTest, BudgetOfZeroTakesOnlyAPendingNmi) {
    EXPECT_EQ(run(0), 0);
    EXPECT_EQ(z80_regs.pc, 0u);
    z80_regs.sp = 0xF000;
    z80_regs.iff1 = z80_regs.iff2 = 1;
    z80_regs.pc = 0x1234;
    z80_set_interrupt_line(Z80_NMI_LINE, 1);
    EXPECT_EQ(run(0), 11);
    EXPECT_EQ(z80_regs.pc, 0x0066u);
    EXPECT_EQ(z80_regs.wz, 0x0066u);
    EXPECT_EQ(z80_regs.iff1, 0);
    // IFF2 keeps the enable state from before the NMI while IFF1 is cleared; RETN depends on this
    // to restore it.
    EXPECT_EQ(z80_regs.iff2, 1);
    EXPECT_EQ(z80_regs.r, 0);
    // The return address 0x1234 lies low byte first below SP 0xF000. The comparison also fixes the
    // order of the two writes and that there are no others.
    EXPECT_EQ(writes, (std::vector<BusAccess>{{0xEFFE, 0x34}, {0xEFFF, 0x12}}));
}

TEST_F(CoreTest, RetnAfterNmiRestoresIff1) {
    load(0x0066, {0xED, 0x45}); // RETN
    z80_regs.sp = 0xF000;
    z80_regs.pc = 0x0300;
    z80_regs.iff1 = z80_regs.iff2 = 1;
    z80_set_interrupt_line(Z80_NMI_LINE, 1);
    // 11 cycles for the NMI and 14 for RETN use the budget up exactly, so the instruction at
    // 0x0300 does not run and PC can be checked there.
    run(11 + 14);
    EXPECT_EQ(z80_regs.pc, 0x0300u);
    EXPECT_EQ(z80_regs.iff1, 1);
}

// Interrupt acceptance in every mode: target, cost, what is pushed.
TEST_F(CoreTest, MaskableInterruptInEveryMode) {
    struct Case {
        const char* name;
        uint8_t mode;
        // What the acknowledge hook returns. In IM 0 a three-byte instruction is packed with its
        // opcode on top: 0xCD1234 is CALL 0x1234 and 0xC34000 is JP 0x4000, which pushes nothing.
        // Other values act as RST to bits 3 to 5: 0x0A & 0x38 = 0x08. The IM 1 case returns 0x00
        // and still goes to 0x0038.
        int bus;
        uint16_t target;
        int cycles;
        bool pushes;
    };
    const Case cases[] = {
        {"IM 0 RST 38", 0, 0xFF, 0x0038, 13, true},
        {"IM 0 call", 0, 0xCD1234, 0x1234, 19, true},
        {"IM 0 jump", 0, 0xC34000, 0x4000, 12, false},
        {"IM 0 other value as RST", 0, 0x0A, 0x0008, 13, true},
        {"IM 1", 1, 0x00, 0x0038, 13, true},
        {"IM 2 vector", 2, 0xFF, 0x8100, 19, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh machine, since the acknowledge count and the write list are
        // checked as exact totals. It has to come before load and the register values.
        SetUp();
        load(0x80FF, {0x00, 0x81}); // IM 2 vector at (I << 8) | 0xFF
        z80_regs.i = 0x80;
        z80_regs.sp = 0xF000;
        z80_regs.pc = 0x0500;
        z80_regs.interrupt_mode = c.mode;
        z80_regs.iff1 = z80_regs.iff2 = 1;
        acknowledge_value = c.bus;
        z80_set_interrupt_line(Z80_IRQ_LINE, 1);
        // Acceptance alone uses up the budget of 1, so nothing at the target has run yet and PC is
        // the target itself.
        EXPECT_EQ(run(1), c.cycles);
        EXPECT_EQ(z80_regs.pc, c.target);
        EXPECT_EQ(z80_regs.wz, c.target);
        EXPECT_EQ(z80_regs.iff1 | z80_regs.iff2, 0);
        EXPECT_EQ(z80_regs.r, 0);
        EXPECT_EQ(acknowledge_calls, 1);
        EXPECT_EQ(z80_regs.sp, c.pushes ? 0xEFFEu : 0xF000u);
        if (c.pushes) {
            EXPECT_EQ(writes, (std::vector<BusAccess>{{0xEFFE, 0x00}, {0xEFFF, 0x05}}));
        }
    }
}

// The line is raised before EI runs, so only the delay holds the interrupt back. The order is EI
// at 0, NOP at 1, then acceptance with return address 2, which lets a routine ending in EI and a
// return leave before the next interrupt.
TEST_F(CoreTest, EiDelaysAcceptanceByOneInstruction) {
    load(0x0000, {0xFB, 0x00, 0x00}); // EI; NOP; NOP
    z80_regs.sp = 0xF000;
    z80_regs.interrupt_mode = 1;
    z80_set_interrupt_line(Z80_IRQ_LINE, 1);
    EXPECT_EQ(run(1), 4); // EI
    EXPECT_EQ(run(1), 4); // the NOP runs although the line is asserted
    EXPECT_EQ(run(1), 13);
    EXPECT_EQ(z80_regs.pc, 0x0038u);
    EXPECT_EQ(memory[0xEFFE] | memory[0xEFFF] << 8, 0x0002);
    EXPECT_EQ(z80_regs.iff1 | z80_regs.iff2, 0);
}

// Each EI renews the delay. If only the first one set it, the interrupt would come after the
// second EI and PC would not reach 3 in the first 12 cycles.
TEST_F(CoreTest, RunOfEiKeepsBlockingTheInterrupt) {
    load(0x0000, {0xFB, 0xFB, 0xFB, 0x00});
    z80_regs.interrupt_mode = 1;
    z80_regs.sp = 0xF000;
    z80_set_interrupt_line(Z80_IRQ_LINE, 1);
    run(12);
    EXPECT_EQ(z80_regs.pc, 3u);
    run(1);
    EXPECT_EQ(z80_regs.pc, 4u); // the NOP after the last EI
    run(1);
    EXPECT_EQ(z80_regs.pc, 0x0038u);
}

// While halted, PC stays on the HALT opcode and each pass costs 4 cycles and steps R once: 57
// passes make 228, the first multiple of 4 that reaches 227. Acceptance must therefore push PC +
// 1, or the return would enter the HALT again.
TEST_F(CoreTest, HaltRepeatsUntilAnInterruptAndReturnsPastIt) {
    load(0x1000, {0x76});
    z80_regs.pc = 0x1000;
    EXPECT_EQ(run(227), 228); // 57 passes of 4 cycles
    EXPECT_EQ(z80_cycles_left, -1);
    EXPECT_EQ(z80_regs.r, 57);
    EXPECT_EQ(z80_regs.pc, 0x1000u);
    EXPECT_EQ(z80_regs.halted, 1);

    z80_regs.sp = 0xF000;
    z80_regs.interrupt_mode = 1;
    z80_regs.iff1 = z80_regs.iff2 = 1;
    z80_set_interrupt_line(Z80_IRQ_LINE, 1);
    EXPECT_EQ(run(1), 13);
    EXPECT_EQ(z80_regs.halted, 0);
    EXPECT_EQ(memory[0xEFFE] | memory[0xEFFF] << 8, 0x1001);
}

TEST_F(CoreTest, NmiDuringHaltReturnsPastIt) {
    load(0x2000, {0x76});
    z80_regs.pc = 0x2000;
    z80_regs.sp = 0xF000;
    // Two HALT passes, so that the CPU is already halted when the NMI arrives.
    run(8);
    z80_set_interrupt_line(Z80_NMI_LINE, 1);
    run(0);
    EXPECT_EQ(z80_regs.halted, 0);
    EXPECT_EQ(memory[0xEFFE] | memory[0xEFFF] << 8, 0x2001);
}

// A repeating LDIR step costs 21 cycles and leaves PC on its own ED byte. The interrupt pushes
// 0x3000, so returning resumes the copy with the 2 bytes that BC still counts.
TEST_F(CoreTest, InterruptAcceptedBetweenLdirStepsPushesTheEdByte) {
    load(0x3000, {0xED, 0xB0});
    z80_regs.pc = 0x3000;
    z80_regs.sp = 0xF000;
    z80_regs.hl = 0x4000;
    z80_regs.de = 0x5000;
    z80_regs.bc = 3;
    z80_regs.interrupt_mode = 1;
    z80_regs.iff1 = z80_regs.iff2 = 1;
    EXPECT_EQ(run(1), 21);
    z80_set_interrupt_line(Z80_IRQ_LINE, 1);
    EXPECT_EQ(run(1), 13);
    EXPECT_EQ(memory[0xEFFE] | memory[0xEFFF] << 8, 0x3000);
    EXPECT_EQ(z80_regs.bc, 2u);
}

TEST_F(CoreTest, CyclesElapsedFromAPortHookIncludesTheWholeInstruction) {
    // Static because the hook is a plain function pointer, so its lambda cannot capture a local;
    // cleared in case the test runs more than once in one process.
    static std::vector<int64_t> seen;
    seen.clear();
    z80_port_write = [](int, int) { seen.push_back(z80_cycles_elapsed()); };
    load(0x0000, {0x00, 0xD3, 0x10, 0xED, 0x79}); // NOP; OUT (0x10),A; OUT (C),A
    run(1);
    EXPECT_EQ(z80_cycles_elapsed(), 4);
    run(100);
    ASSERT_GE(seen.size(), 2u);
    // The hook sees the total of earlier runs plus the full cost of the OUT still in progress: 4 +
    // 11 = 15, then 15 + 12 = 27.
    EXPECT_EQ(seen[0], 4 + 11);
    EXPECT_EQ(seen[1], 4 + 11 + 12);
}

TEST_F(CoreTest, CycleTotalIsSixtyFourBit) {
    static int64_t seen_in_hook;
    z80_port_write = [](int, int) { seen_in_hook = z80_cycles_elapsed(); };
    load(0x0000, {0xD3, 0x10});
    // Five below 2^32, so the 11 cycles of the OUT carry the total to 2^32 + 6; a 32-bit count
    // would show 6.
    const int64_t near_wrap = (int64_t{1} << 32) - 5;
    z80_cycle_total = near_wrap;
    run(1);
    EXPECT_EQ(seen_in_hook, near_wrap + 11);
    EXPECT_EQ(z80_cycles_elapsed(), near_wrap + 11);
    z80_clear_cycle_total();
    EXPECT_EQ(z80_cycles_elapsed(), 0);
}

// Memory holds nothing but DD and FD prefixes, so a core that looked for the final opcode before
// checking its budget would never return. Each prefix must be charged 4 cycles, and a run may pass
// its budget by at most one of them.
TEST_F(CoreTest, PrefixFloodsReturnWithinTheBudget) {
    const std::vector<uint8_t> fills[] = {{0xDD}, {0xFD}, {0xDD, 0xFD}, {0xFD, 0xFD, 0xDD}};
    for (const auto& fill : fills) {
        SetUp();
        for (int a = 0; a < 0x10000; a++)
            memory[a] = fill[a % fill.size()];
        for (int call = 0; call < 1000; call++) {
            int64_t used = run(227);
            ASSERT_GE(used, 227);
            ASSERT_LE(used, 227 + 4);
        }
        EXPECT_EQ(z80_cycles_elapsed() % 4, 0);
    }
}

// The charge is rounded up to whole steps of 4 cycles with one R step each: 9 cycles make 3 steps
// and take 12, yet the call returns the 9 it was given. Zero and negative counts change nothing.
// From 0x7F one step gives 0x80, so the stored R counts through all eight bits.
TEST_F(CoreTest, IdleCyclesStepRAndTakeFourCycleSteps) {
    struct Case {
        int cycles;
        int r_steps;
        int taken;
    };
    for (Case c : {Case{1, 1, 4}, Case{0, 0, 0}, Case{-5, 0, 0}, Case{9, 3, 12}}) {
        z80_regs.r = 0x7F;
        z80_cycles_left = 100;
        EXPECT_EQ(z80_idle_cycles(c.cycles), c.cycles);
        EXPECT_EQ(z80_regs.r, static_cast<uint8_t>(0x7F + c.r_steps));
        EXPECT_EQ(z80_cycles_left, 100 - c.taken);
    }
}

TEST_F(CoreTest, SaveAndLoadCopyTheWholeRecord) {
    z80_regs.hl = 0xBEEF;
    Z80Registers copy;
    z80_save_registers(&copy);
    // Cleared in between, so that 0xBEEF can only come back from the copy.
    z80_regs.hl = 0;
    z80_load_registers(&copy);
    EXPECT_EQ(z80_regs.hl, 0xBEEFu);
    // With a null pointer both calls leave the live registers as they are.
    z80_save_registers(nullptr);
    z80_load_registers(nullptr);
    EXPECT_EQ(z80_regs.hl, 0xBEEFu);
}

// Gives the record a hook that is not null, so the zero pointer slots in the stored block show
// that the address was left out.
int stored_acknowledge(int) {
    return 0xFF;
}

// The register pairs count up byte by byte from 0x01, so a swapped pair or a wrong byte order
// shows up in the stored block.
void set_distinct_registers() {
    z80_regs = {.pc = 0x0102,
                .sp = 0x0304,
                .af = 0x0506,
                .bc = 0x0708,
                .de = 0x090A,
                .hl = 0x0B0C,
                .ix = 0x0D0E,
                .iy = 0x0F10,
                .wz = 0x1112,
                .af2 = 0x1314,
                .bc2 = 0x1516,
                .de2 = 0x1718,
                .hl2 = 0x191A,
                .r = 0x1B,
                .r_bit7 = 0x80,
                .iff1 = 1,
                .iff2 = 1,
                .halted = 1,
                .interrupt_mode = 2,
                .i = 0x1C,
                .nmi_line = 1,
                .nmi_pending = 1,
                .irq_line = 1,
                .ei_delay = 1,
                .spare = 0x1D,
                .init_param = reinterpret_cast<void*>(uintptr_t{0x55667788}),
                .irq_acknowledge = stored_acknowledge};
}

TEST(StoredBlock, GoldenBytes) {
    set_distinct_registers();
    uint8_t block[Z80_STORED_BLOCK_SIZE];
    // No expected byte is 0xCC, so a position that the writer skips fails the comparison.
    std::memset(block, 0xCC, sizeof block);
    z80_write_stored_block(block);
    // clang-format off
    const uint8_t expected[Z80_STORED_BLOCK_SIZE] = {
        0x02, 0x01, 0, 0, 0x04, 0x03, 0, 0, 0x06, 0x05, 0, 0,  // PC, SP, AF (F first)
        0x08, 0x07, 0, 0, 0x0A, 0x09, 0, 0, 0x0C, 0x0B, 0, 0,  // BC, DE, HL
        0x0E, 0x0D, 0, 0, 0x10, 0x0F, 0, 0, 0x12, 0x11, 0, 0,  // IX, IY, WZ
        0x14, 0x13, 0, 0, 0x16, 0x15, 0, 0, 0x18, 0x17, 0, 0,  // AF', BC', DE'
        0x1A, 0x19, 0, 0,                                      // HL'
        0x1B, 0x80, 1, 1, 1, 2, 0x1C, 1, 1, 1, 1, 0x1D,        // R ... spare
        0, 0, 0, 0, 0, 0, 0, 0,                                // the pointer slots: never host addresses
    };
    // clang-format on
    for (int k = 0; k < Z80_STORED_BLOCK_SIZE; k++)
        EXPECT_EQ(block[k], expected[k]) << k;
}

// The record is wiped and given other pointers between writing and reading. The plain fields must
// then come from the block, while the pointers must stay as they were just before the read.
TEST(StoredBlock, ReadRoundTripsAndKeepsTheLivePointers) {
    set_distinct_registers();
    Z80Registers written = z80_regs;
    uint8_t block[Z80_STORED_BLOCK_SIZE];
    z80_write_stored_block(block);
    int live;
    z80_regs = {};
    z80_regs.init_param = &live;
    z80_regs.irq_acknowledge = nullptr;
    z80_read_stored_block(block);
    EXPECT_EQ(z80_regs.pc, written.pc);
    EXPECT_EQ(z80_regs.hl2, written.hl2);
    EXPECT_EQ(z80_regs.r_bit7, written.r_bit7);
    EXPECT_EQ(z80_regs.spare, written.spare);
    EXPECT_EQ(z80_regs.init_param, &live);
    EXPECT_EQ(z80_regs.irq_acknowledge, nullptr);
}

// A crafted block: every pair with a nonzero high half, and pointer slots
// naming an arbitrary address. The CPU must stay inside its 64 pages.
TEST_F(CoreTest, CraftedStoredBlockCannotLeaveThePageTable) {
    uint8_t block[Z80_STORED_BLOCK_SIZE];
    std::memset(block, 0xFF, sizeof block);
    // The 13 register pairs take four bytes each, low byte first, and fill the first 52 bytes; the
    // flags and pointer slots after them stay 0xFF.
    for (int offset = 0; offset < 52; offset += 4) {
        block[offset] = 0xFE;
        block[offset + 1] = 0xFF; // every pair 0xFFFFFFFE
    }
    auto live_ack = z80_regs.irq_acknowledge;
    z80_read_stored_block(block);
    // Reading keeps only the low 16 bits of each pair: 0xFFFFFFFE becomes 0xFFFE. With the high
    // half kept, PC would index far beyond the page table.
    for (uint32_t pair :
         {z80_regs.pc, z80_regs.sp, z80_regs.af, z80_regs.bc, z80_regs.de, z80_regs.hl, z80_regs.ix,
          z80_regs.iy, z80_regs.wz, z80_regs.af2, z80_regs.bc2, z80_regs.de2, z80_regs.hl2})
        EXPECT_EQ(pair, 0xFFFEu);
    EXPECT_EQ(z80_regs.irq_acknowledge, live_ack);
    EXPECT_EQ(z80_regs.init_param, nullptr);

    // The CPU runs on from the block: the pending NMI, an interrupt (a mode
    // byte of 0xFF acts as IM 0) and instructions.
    z80_regs.ei_delay = 0;
    // The bounds must also hold after execution, when pushes, jumps and increments have changed
    // the pairs that were cut down on reading.
    run(200);
    EXPECT_LE(z80_regs.pc, 0xFFFFu);
    EXPECT_LE(z80_regs.hl, 0xFFFFu);
    EXPECT_LE(z80_regs.sp, 0xFFFFu);
}

} // namespace
