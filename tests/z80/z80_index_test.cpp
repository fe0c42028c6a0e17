// DD and FD: the index forms, the prefix before instructions without one,
// prefix chains, DD ED, and DD CB / FD CB with their register copies.
#include "tests/z80/z80_test_machine.h"

namespace {

using Index = Z80Machine;
using enum Reg;

// The displacement is a signed byte and the sum wraps to 16 bits: 0xFFF0 + 0x20 gives 0x0010, and
// 0x0005 with 0x80 (-128) gives 0xFF85. WZ takes the same address. When one operand is (IX+d), the
// other register field still means the real H, so DD 66 leaves IX alone. In DD 36 the displacement
// comes before the immediate; taken the other way round, the write would go to 0x1F99 instead of
// 0x2002.
TEST_F(Index, IndexedAddressing) {
    // INC and DEC keep the carry they find: 0x00 - 1 gives 0xBA, and the carry set before makes it
    // 0xBB. CP and SUB both compute 0x10 - 0x28 = 0xE8 with the same flags, but only SUB stores it
    // in A.
    run_cases({
        {.name = "LD A,(IX+d) wraps past 0xFFFF", .code = {0xDD, 0x7E, 0x20},
         .before = {{IX, 0xFFF0}, {MEM, 0x42, 0x0010}},
         .after = {{A, 0x42}, {WZ, 0x0010}, {EFFECTIVE_ADDRESS, 0x0010}, {CYCLES, 19}, {R, 2}}},
        {.name = "LD A,(IX-128)", .code = {0xDD, 0x7E, 0x80}, .before = {{IX, 0x0005}, {MEM, 0x43, 0xFF85}},
         .after = {{A, 0x43}, {WZ, 0xFF85}}},
        {.name = "LD A,(IY+127)", .code = {0xFD, 0x7E, 0x7F}, .before = {{IY, 0x2000}, {MEM, 0x44, 0x207F}},
         .after = {{A, 0x44}, {CYCLES, 19}}},
        {.name = "LD (IX+d),n fetches d first", .code = {0xDD, 0x36, 0x02, 0x99}, .before = {{IX, 0x2000}},
         .after = {{PC, 0x1004}, {WZ, 0x2002}, {CYCLES, 19}}, .writes = {{{0x2002, 0x99}}}},
        {.name = "LD H,(IX+d) loads the real H", .code = {0xDD, 0x66, 0x01},
         .before = {{IX, 0x2000}, {MEM, 0x77, 0x2001}}, .after = {{HL, 0x7700}, {IX, 0x2000}}},
        {.name = "LD (IX+d),H stores the real H", .code = {0xDD, 0x74, 0x00},
         .before = {{IX, 0x2000}, {HL, 0x5500}}, .writes = {{{0x2000, 0x55}}}},
        {.name = "DEC (IX+5)", .code = {0xDD, 0x35, 0x05}, .before = {{IX, 0x2000}, {F, 0x01}},
         .after = {{F, 0xBB}, {CYCLES, 23}}, .writes = {{{0x2005, 0xFF}}}},
        {.name = "INC (IX-2)", .code = {0xDD, 0x34, 0xFE}, .before = {{IX, 0x2002}, {MEM, 0x7F, 0x2000}, {F, 0}},
         .after = {{F, 0x94}}, .writes = {{{0x2000, 0x80}}}},
        {.name = "CP (IX+0)", .code = {0xDD, 0xBE, 0x00}, .before = {{A, 0x10}, {IX, 0x2000}, {MEM, 0x28, 0x2000}},
         .after = {{A, 0x10}, {F, 0xBB}}},
        {.name = "SUB (IX+1)", .code = {0xDD, 0x96, 0x01}, .before = {{A, 0x10}, {IX, 0x2000}, {MEM, 0x28, 0x2001}},
         .after = {{A, 0xE8}, {F, 0xBB}}},
        {.name = "ADC A,(IY+3)", .code = {0xFD, 0x8E, 0x03},
         .before = {{A, 0xF0}, {F, 0x01}, {IY, 0x2000}, {MEM, 0x0F, 0x2003}}, .after = {{A, 0x00}, {F, 0x51}}},
    });
}

// Without a memory operand, the H and L fields of an opcode mean the halves of the index register:
// DD 65 copies the low half up, 0x12AB to 0xABAB, and HL stays 0. Words wrap at the top of memory,
// with the low byte at 0xFFFF and the high byte at 0x0000. The 16-bit ADD leaves the old index
// value plus one in WZ, as 0x8000 gives 0x8001.
TEST_F(Index, SixteenBitAndHalfRegisterForms) {
    // ADD IX,BC keeps S, Z and P/V: from 0xC5 it holds on to 0xC4, drops the carry and adds H for
    // the carry out of bit 11, which makes 0xD4. Bits 5 and 3 come from the high byte of the sum,
    // 0x38 for ADD IX,IX. The half-register forms are expected to take 9 cycles, one more than a
    // prefix before a plain 4-cycle instruction, and LD IYl,n takes 12 where FD 3E takes 11.
    run_cases({
        {.name = "LD (nn),IX wraps", .code = {0xDD, 0x22, 0xFF, 0xFF}, .before = {{IX, 0xABCD}},
         .after = {{WZ, 0x0000}, {EFFECTIVE_ADDRESS, 0xFFFF}, {CYCLES, 20}},
         .writes = {{{0xFFFF, 0xCD}, {0x0000, 0xAB}}}},
        {.name = "LD IX,(nn) wraps", .code = {0xDD, 0x2A, 0xFF, 0xFF},
         .before = {{MEM, 0x34, 0xFFFF}, {MEM, 0x12, 0x0000}}, .after = {{IX, 0x1234}, {WZ, 0x0000}}},
        {.name = "DD 21 across the top of memory",
         .before = {{PC, 0xFFFE}, {MEM, 0xDD, 0xFFFE}, {MEM, 0x21, 0xFFFF}, {MEM, 0x34, 0x0000}, {MEM, 0x12, 0x0001}},
         .after = {{IX, 0x1234}, {PC, 0x0002}, {CYCLES, 14}}},
        {.name = "ADD IX,BC", .code = {0xDD, 0x09}, .before = {{IX, 0x0FFF}, {BC, 0x0001}, {F, 0xC5}},
         .after = {{IX, 0x1000}, {F, 0xD4}, {WZ, 0x1000}, {CYCLES, 15}}},
        {.name = "ADD IX,SP to zero", .code = {0xDD, 0x39}, .before = {{IX, 0x8000}, {SP, 0x8000}, {F, 0}},
         .after = {{IX, 0x0000}, {F, 0x01}, {WZ, 0x8001}}},
        {.name = "ADD IX,IX", .code = {0xDD, 0x29}, .before = {{IX, 0x1C00}, {F, 0}},
         .after = {{IX, 0x3800}, {F, 0x38}}},
        {.name = "ADD IY,BC leaves IX", .code = {0xFD, 0x09}, .before = {{IY, 0x0001}, {BC, 0x0001}, {IX, 0x7777}},
         .after = {{IY, 0x0002}, {IX, 0x7777}}},
        {.name = "INC IXh", .code = {0xDD, 0x24}, .before = {{IX, 0x7FFF}, {F, 0x01}},
         .after = {{IX, 0x80FF}, {F, 0x95}, {CYCLES, 9}}},
        {.name = "DEC IXl", .code = {0xDD, 0x2D}, .before = {{IX, 0x1200}, {F, 0}},
         .after = {{IX, 0x12FF}, {F, 0xBA}}},
        {.name = "LD IYl,n", .code = {0xFD, 0x2E, 0x56}, .before = {{IY, 0x1234}},
         .after = {{IY, 0x1256}, {CYCLES, 12}}},
        {.name = "LD IXh,IXl", .code = {0xDD, 0x65}, .before = {{IX, 0x12AB}}, .after = {{IX, 0xABAB}, {HL, 0}}},
        {.name = "LD IXl,IXh", .code = {0xDD, 0x6C}, .before = {{IX, 0x12AB}}, .after = {{IX, 0x1212}}},
        {.name = "LD B,IYh", .code = {0xFD, 0x44}, .before = {{IY, 0x9900}}, .after = {{B, 0x99}}},
        {.name = "DD 64 does nothing", .code = {0xDD, 0x64}, .before = {{IX, 0x1234}, {F, 0x00}},
         .after = {{IX, 0x1234}, {F, 0x00}, {PC, 0x1002}, {R, 2}, {CYCLES, 9}}},
        {.name = "DD 6D does nothing", .code = {0xDD, 0x6D}, .before = {{IX, 0x1234}},
         .after = {{IX, 0x1234}, {CYCLES, 9}}},
        {.name = "AND IXl", .code = {0xDD, 0xA5}, .before = {{A, 0x3F}, {IX, 0x00F0}},
         .after = {{A, 0x30}, {F, 0x34}}},
        {.name = "XOR IXh", .code = {0xDD, 0xAC}, .before = {{A, 0xFF}, {IX, 0xFF00}},
         .after = {{A, 0x00}, {F, 0x44}}},
        {.name = "SBC A,IXh", .code = {0xDD, 0x9C}, .before = {{A, 0x00}, {IX, 0x0100}, {F, 0x01}},
         .after = {{A, 0xFE}, {F, 0xBB}}},
        {.name = "CP IXh", .code = {0xDD, 0xBC}, .before = {{A, 0x10}, {IX, 0x2800}},
         .after = {{A, 0x10}, {F, 0xBB}, {CYCLES, 9}}},
        {.name = "POP IX at the top of memory", .code = {0xDD, 0xE1},
         .before = {{SP, 0xFFFF}, {MEM, 0x34, 0xFFFF}, {MEM, 0x12, 0x0000}},
         .after = {{IX, 0x1234}, {SP, 0x0001}, {CYCLES, 14}}},
        {.name = "PUSH IX at SP 0", .code = {0xDD, 0xE5}, .before = {{SP, 0}, {IX, 0x1234}},
         .after = {{SP, 0xFFFE}, {CYCLES, 15}}, .writes = {{{0xFFFE, 0x34}, {0xFFFF, 0x12}}}},
        {.name = "EX (SP),IX", .code = {0xDD, 0xE3},
         .before = {{SP, 0x3000}, {MEM, 0x34, 0x3000}, {MEM, 0x12, 0x3001}, {IX, 0xABCD}},
         .after = {{IX, 0x1234}, {WZ, 0x1234}, {CYCLES, 23}}, .writes = {{{0x3000, 0xCD}, {0x3001, 0xAB}}}},
        {.name = "JP (IX)", .code = {0xDD, 0xE9}, .before = {{IX, 0x4000}, {WZ, 0x5555}},
         .after = {{PC, 0x4000}, {WZ, 0x5555}, {CYCLES, 8}}},
        {.name = "LD SP,IY", .code = {0xFD, 0xF9}, .before = {{IY, 0x4000}, {WZ, 0x5555}},
         .after = {{SP, 0x4000}, {WZ, 0x5555}, {CYCLES, 10}}},
        {.name = "LD IY,nn leaves IX", .code = {0xFD, 0x21, 0x34, 0x12}, .before = {{IX, 0x7777}},
         .after = {{IY, 0x1234}, {IX, 0x7777}, {CYCLES, 14}}},
    });
}

// Here the prefix only adds 4 cycles and one step of R, and the instruction works on HL as if
// unprefixed. Addresses relative to the instruction count from its real end: DD 20 10 jumps to
// 0x1003 + 0x10 = 0x1013, and DD CD pushes 0x1004.
TEST_F(Index, PrefixBeforeInstructionsWithoutAnIndexForm) {
    // DD 76 spends 8 cycles on its first pass. PC then rests on the 76 byte, so the two further
    // passes that fit in the budget of 16 cost 4 cycles and one R step each, which gives R = 4.
    run_cases({
        {.name = "DD 00", .code = {0xDD, 0x00}, .after = {{PC, 0x1002}, {CYCLES, 8}, {R, 2}}},
        {.name = "DD EB exchanges DE and HL", .code = {0xDD, 0xEB},
         .before = {{DE, 0x1234}, {HL, 0x5678}, {IX, 0x9999}},
         .after = {{DE, 0x5678}, {HL, 0x1234}, {IX, 0x9999}}},
        {.name = "FD D9 exchanges HL, not IY", .code = {0xFD, 0xD9}, .before = {{HL, 1}, {HL2, 2}, {IY, 3}},
         .after = {{HL, 2}, {HL2, 1}, {IY, 3}}},
        {.name = "DD C3", .code = {0xDD, 0xC3, 0x34, 0x12}, .after = {{PC, 0x1234}, {WZ, 0x1234}, {CYCLES, 14}}},
        {.name = "DD 20 not taken", .code = {0xDD, 0x20, 0x10}, .before = {{F, 0x40}},
         .after = {{PC, 0x1003}, {CYCLES, 11}}},
        {.name = "DD 20 taken", .code = {0xDD, 0x20, 0x10}, .before = {{F, 0x00}},
         .after = {{PC, 0x1013}, {WZ, 0x1013}, {CYCLES, 16}}},
        {.name = "DD CD pushes the address after the operands", .code = {0xDD, 0xCD, 0x34, 0x12},
         .before = {{SP, 0xC000}}, .after = {{PC, 0x1234}, {CYCLES, 21}},
         .writes = {{{0xBFFE, 0x04}, {0xBFFF, 0x10}}}},
        {.name = "DD DB", .code = {0xDD, 0xDB, 0x7E}, .before = {{A, 0x12}},
         .after = {{WZ, 0x127F}, {CYCLES, 15}}, .port_reads = {{0x127E}}},
        {.name = "FD 3E", .code = {0xFD, 0x3E, 0x5A}, .after = {{A, 0x5A}, {CYCLES, 11}}},
        {.name = "DD FB", .code = {0xDD, 0xFB}, .after = {{IFF1, 1}, {IFF2, 1}, {EI_DELAY, 1}}},
        {.name = "DD 76 halts on the 76 byte", .code = {0xDD, 0x76}, .budget = 16,
         .after = {{PC, 0x1001}, {HALTED, 1}, {CYCLES, 16}, {R, 4}}},
        {.name = "FD 80 adds B", .code = {0xFD, 0x80}, .before = {{A, 1}, {B, 2}}, .after = {{A, 3}, {CYCLES, 8}}},
    });
}

// Each budget of 1 lets a single pass run, so every step can be checked by its own cycle count.
TEST_F(Index, HaltAfterPrefixReturnsPastThe76Byte) {
    load(ORIGIN, {0xDD, 0x76});
    z80_regs.pc = ORIGIN;
    z80_regs.sp = 0xF000;
    EXPECT_EQ(run(1), 8);
    // Only the HALT is repeated, without its prefix.
    EXPECT_EQ(run(1), 4);
    z80_regs.interrupt_mode = 1;
    // Setting the flip-flops directly avoids an EI, which would delay the interrupt by one
    // instruction.
    z80_regs.iff1 = z80_regs.iff2 = 1;
    z80_set_interrupt_line(Z80_IRQ_LINE, 1);
    // Accepting the interrupt uses up the budget, so no handler instruction runs before the stack
    // is checked.
    EXPECT_EQ(run(1), 13);
    // PC stood at 0x1001 while halted. Pushing that unchanged would make the handler return into
    // the HALT again.
    EXPECT_EQ(memory[0xEFFE] | memory[0xEFFF] << 8, 0x1002);
}

// The last of DD and FD decides, and the index register it does not name keeps its starting
// 0xFFFF. Every prefix costs 4 cycles, but the whole chain adds only one to R: three prefixes
// before 21 take 12 + 10 = 22 cycles and leave R at 2. An ED cancels the index prefix and counts
// its own R step, so DD ED 44 ends with R = 3.
TEST_F(Index, ChainsAndEdBehindThePrefix) {
    // A repeating LDIR steps back to its ED byte at 0x1001, not to the DD. The first pass
    // therefore takes 25 cycles and the last one 16. The budget of 26 leaves one cycle after the
    // first pass, just enough to start the second, for 41 in total.
    run_cases({
        {.name = "DD DD 21", .code = {0xDD, 0xDD, 0x21, 0x34, 0x12},
         .after = {{IX, 0x1234}, {IY, 0xFFFF}, {CYCLES, 18}, {R, 2}, {PC, 0x1005}}},
        {.name = "FD DD 21 loads IX", .code = {0xFD, 0xDD, 0x21, 0x34, 0x12},
         .after = {{IX, 0x1234}, {IY, 0xFFFF}, {CYCLES, 18}}},
        {.name = "DD FD 21 loads IY", .code = {0xDD, 0xFD, 0x21, 0x34, 0x12},
         .after = {{IY, 0x1234}, {IX, 0xFFFF}, {CYCLES, 18}}},
        {.name = "DD FD DD 21: the last prefix decides", .code = {0xDD, 0xFD, 0xDD, 0x21, 0x34, 0x12},
         .budget = 22,
         .after = {{IX, 0x1234}, {IY, 0xFFFF}, {CYCLES, 22}, {R, 2}}},
        {.name = "DD DD CB: indexed bit operation", .code = {0xDD, 0xDD, 0xCB, 0x01, 0xC6},
         .before = {{IX, 0x2000}}, .after = {{CYCLES, 27}, {R, 2}, {PC, 0x1005}},
         .writes = {{{0x2001, 0x01}}}},
        {.name = "DD ED 44 negates A", .code = {0xDD, 0xED, 0x44}, .before = {{A, 0x01}},
         .after = {{A, 0xFF}, {CYCLES, 12}, {R, 3}}},
        {.name = "DD ED 4A adds to HL, not IX", .code = {0xDD, 0xED, 0x4A},
         .before = {{HL, 0x1000}, {BC, 0x0001}, {IX, 0x2000}, {F, 0}},
         .after = {{HL, 0x1001}, {IX, 0x2000}, {CYCLES, 19}}},
        {.name = "DD ED 7F", .code = {0xDD, 0xED, 0x7F}, .before = {{AF, 0x1234}},
         .after = {{AF, 0x1234}, {PC, 0x1003}, {CYCLES, 12}, {R, 3}}},
        {.name = "DD ED B0 first pass", .code = {0xDD, 0xED, 0xB0}, .before = {{BC, 2}, {HL, 0x2000}, {DE, 0x3000}},
         .after = {{BC, 1}, {PC, 0x1001}, {WZ, 0x1002}, {CYCLES, 25}, {R, 3}}},
        {.name = "DD ED B0 second pass is a plain LDIR", .code = {0xDD, 0xED, 0xB0}, .budget = 26,
         .before = {{BC, 2}, {HL, 0x2000}, {DE, 0x3000}},
         .after = {{BC, 0}, {PC, 0x1003}, {CYCLES, 41}, {R, 5}}},
    });
}

// A chain still running when the budget is used up ends the call at its last
// prefix; the next call runs the instruction under that prefix.
TEST_F(Index, ChainCutByTheBudgetResumesAtItsLastPrefix) {
    load(ORIGIN, {0xDD, 0xFD, 0xDD, 0x21, 0x34, 0x12});
    z80_regs.pc = ORIGIN;
    // Two prefixes at 4 cycles each are consumed even though the budget is 1.
    EXPECT_EQ(run(1), 8);
    // PC must rest on the third prefix, not behind it; otherwise the next call would run 21 as LD
    // HL,nn.
    EXPECT_EQ(z80_regs.pc, ORIGIN + 2u);
    EXPECT_EQ(z80_regs.ix, 0xFFFFu);
    // The cost of a plain LD IX,nn. With the 8 before, it matches the 22 cycles of the same chain
    // run in one call.
    EXPECT_EQ(run(1), 14);
    EXPECT_EQ(z80_regs.ix, 0x1234u);
    EXPECT_EQ(z80_regs.iy, 0xFFFFu);
    EXPECT_EQ(z80_regs.pc, ORIGIN + 6u);
}

// The displacement comes before the operation byte, and only DD and CB count in R. The low three
// bits of the operation also name a register that receives the result, except 6, which writes
// memory alone. That register is the real one: 0x84 names H, so clearing bit 0 of 0xFF puts 0xFE
// into HL's high byte and leaves IX alone.
TEST_F(Index, IndexCbForms) {
    // BIT takes bits 5 and 3 from the high byte of the address, not from the data: at 0x2800 a
    // clear bit gives 0x40 + 0x10 + 0x04 + 0x28 = 0x7C, a set one 0x38. It writes nothing and
    // takes 20 cycles, while the forms that modify memory write even an unchanged byte and take
    // 23.
    run_cases({
        {.name = "DD CB 05 06: RLC (IX+5)", .code = {0xDD, 0xCB, 0x05, 0x06},
         .before = {{IX, 0x1000}, {MEM, 0x80, 0x1005}},
         .after = {{PC, 0x1004}, {WZ, 0x1005}, {R, 2}, {CYCLES, 23}, {F, 0x01}}, .writes = {{{0x1005, 0x01}}}},
        {.name = "displacement 0x80", .code = {0xDD, 0xCB, 0x80, 0xC6}, .before = {{IX, 0x2080}},
         .after = {{WZ, 0x2000}}, .writes = {{{0x2000, 0x01}}}},
        {.name = "displacement 0x7F", .code = {0xDD, 0xCB, 0x7F, 0xC6}, .before = {{IX, 0x2000}},
         .writes = {{{0x207F, 0x01}}}},
        {.name = "IX 0xFFFF + 1 wraps", .code = {0xDD, 0xCB, 0x01, 0xC6}, .before = {{IX, 0xFFFF}},
         .after = {{EFFECTIVE_ADDRESS, 0x0000}}, .writes = {{{0x0000, 0x01}}}},
        {.name = "IY 0 - 1 wraps", .code = {0xFD, 0xCB, 0xFF, 0xC6}, .before = {{IY, 0x0000}},
         .writes = {{{0xFFFF, 0x01}}}},
        {.name = "BIT 0,(IY+d) clear", .code = {0xFD, 0xCB, 0x00, 0x46}, .before = {{IY, 0x2800}, {F, 0}},
         .after = {{F, 0x7C}, {CYCLES, 20}}, .writes = std::vector<BusAccess>{}},
        {.name = "BIT 0,(IY+d) set", .code = {0xFD, 0xCB, 0x00, 0x46},
         .before = {{IY, 0x2800}, {F, 0}, {MEM, 0x01, 0x2800}}, .after = {{F, 0x38}}},
        {.name = "RLC (IX+d) with copy into B", .code = {0xDD, 0xCB, 0x02, 0x00},
         .before = {{IX, 0x2000}, {MEM, 0x80, 0x2002}}, .after = {{B, 0x01}, {F, 0x01}, {CYCLES, 23}},
         .writes = {{{0x2002, 0x01}}}},
        {.name = "RES 0 with copy into the real H", .code = {0xDD, 0xCB, 0x00, 0x84},
         .before = {{IX, 0x2000}, {MEM, 0xFF, 0x2000}, {HL, 0x0000}},
         .after = {{HL, 0xFE00}, {IX, 0x2000}}, .writes = {{{0x2000, 0xFE}}}},
        {.name = "FD CB RES 0 with copy into the real H", .code = {0xFD, 0xCB, 0x00, 0x84},
         .before = {{IY, 0x2000}, {MEM, 0xFF, 0x2000}}, .after = {{HL, 0xFE00}, {IY, 0x2000}}},
        {.name = "SET 0 with copy into A", .code = {0xDD, 0xCB, 0x00, 0xC7},
         .before = {{IX, 0x2000}, {F, 0x5A}}, .after = {{A, 0x01}, {F, 0x5A}}, .writes = {{{0x2000, 0x01}}}},
        {.name = "SET 0 writes an unchanged byte", .code = {0xDD, 0xCB, 0x00, 0xC6},
         .before = {{IX, 0x2000}, {MEM, 0x01, 0x2000}}, .writes = {{{0x2000, 0x01}}}},
        {.name = "SLL (IX+d) with copy into E", .code = {0xDD, 0xCB, 0x00, 0x33},
         .before = {{IX, 0x2000}, {MEM, 0x80, 0x2000}}, .after = {{E, 0x01}, {F, 0x01}}},
    });
}

// Unlike the shifts, RES and SET, BIT has no result to copy, so the register field must have no
// effect. The registers start with different values so that a stray copy into one of them would
// show.
TEST_F(Index, BitTestsWithAnyRegisterFieldAreTheSame) {
    // Bits 3 to 5 stay 0, which selects bit 0, while the low three bits run through all eight
    // register fields.
    for (uint8_t op = 0x40; op <= 0x47; op++) {
        SCOPED_TRACE(op);
        run_cases({{.name = "BIT 0,(IX+d)", .code = {0xDD, 0xCB, 0x00, op},
                    .before = {{IX, 0x2800}, {F, 0}, {BC, 0x1111}, {DE, 0x2222}, {HL, 0x3333}, {A, 0x44}},
                    .after = {{F, 0x7C}, {BC, 0x1111}, {DE, 0x2222}, {HL, 0x3333}, {A, 0x44}, {CYCLES, 20}},
                    .writes = std::vector<BusAccess>{}}});
    }
}

}  // namespace
