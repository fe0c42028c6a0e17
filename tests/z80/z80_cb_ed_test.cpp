// CB and ED instructions: results, flags, WZ, R steps and cost.
#include "tests/z80/z80_test_machine.h"

namespace {

using Prefixed = Z80Machine;
using enum Reg;

// F is compared as a whole byte: S 0x80, Z 0x40, bit 5 0x20, H 0x10, bit 3 0x08, P/V 0x04, N 0x02,
// C 0x01. SLA of 0xC1 gives 0x82, so S is set, two set bits make even parity and the old bit 7
// goes to carry: 0x80 + 0x04 + 0x01 = 0x85.
TEST_F(Prefixed, RotatesShiftsAndBitOperations) {
    // BIT keeps carry and sets H, and a clear bit sets both Z and P/V. The register form takes
    // bits 5 and 3 from the register, the (HL) form from the high byte of WZ: W = 0x28 gives 0x7D,
    // while W = 0 gives 0x55 although the low byte is 0x28. SET has to write even an unchanged
    // byte, because the bus write itself is checked.
    run_cases({
        {.name = "RLC B", .code = {0xCB, 0x00}, .before = {{B, 0x80}, {WZ, 0x5555}},
         .after = {{B, 0x01}, {F, 0x01}, {CYCLES, 8}, {R, 2}, {WZ, 0x5555}, {PC, 0x1002}}},
        {.name = "RRC C", .code = {0xCB, 0x09}, .before = {{C, 0x01}}, .after = {{C, 0x80}, {F, 0x81}}},
        {.name = "RL D", .code = {0xCB, 0x12}, .before = {{D, 0x80}, {F, 0x00}},
         .after = {{D, 0x00}, {F, 0x45}}},
        {.name = "RR E", .code = {0xCB, 0x1B}, .before = {{E, 0x00}, {F, 0x01}},
         .after = {{E, 0x80}, {F, 0x80}}},
        {.name = "SLA B", .code = {0xCB, 0x20}, .before = {{B, 0xC1}}, .after = {{B, 0x82}, {F, 0x85}}},
        {.name = "SRA A keeps bit 7", .code = {0xCB, 0x2F}, .before = {{A, 0x81}},
         .after = {{A, 0xC0}, {F, 0x85}}},
        {.name = "SLL L sets bit 0", .code = {0xCB, 0x35}, .before = {{HL, 0x0080}},
         .after = {{HL, 0x0001}, {F, 0x01}}},
        {.name = "SLL of 0", .code = {0xCB, 0x37}, .before = {{A, 0x00}}, .after = {{A, 0x01}, {F, 0x00}}},
        {.name = "SRL H", .code = {0xCB, 0x3C}, .before = {{HL, 0x0100}}, .after = {{HL, 0x0000}, {F, 0x45}}},
        {.name = "RLC A drops the old carry", .code = {0xCB, 0x07}, .before = {{A, 0x00}, {F, 0x01}},
         .after = {{A, 0x00}, {F, 0x44}}},
        {.name = "BIT 7,A set", .code = {0xCB, 0x7F}, .before = {{A, 0x80}, {F, 0x00}},
         .after = {{F, 0x90}}},
        {.name = "BIT 7,A clear keeps C", .code = {0xCB, 0x7F}, .before = {{A, 0x7F}, {F, 0x01}},
         .after = {{F, 0x7D}}},
        {.name = "BIT 1,C copies bits 5 and 3 of C", .code = {0xCB, 0x49},
         .before = {{C, 0xFF}, {F, 0xFF}}, .after = {{F, 0x39}}},
        {.name = "BIT 0,(HL) takes bits 5 and 3 from W", .code = {0xCB, 0x46},
         .before = {{HL, 0x2000}, {MEM, 0xFE, 0x2000}, {WZ, 0x2800}, {F, 0x01}},
         .after = {{F, 0x7D}, {CYCLES, 12}}, .writes = std::vector<BusAccess>{}},
        {.name = "BIT 0,(HL) with W = 0", .code = {0xCB, 0x46},
         .before = {{HL, 0x2000}, {MEM, 0xFE, 0x2000}, {WZ, 0x0028}, {F, 0x01}}, .after = {{F, 0x55}}},
        {.name = "SET 0,(HL) writes an unchanged byte", .code = {0xCB, 0xC6},
         .before = {{HL, 0x2000}, {MEM, 0x01, 0x2000}, {F, 0x00}},
         .after = {{F, 0x00}, {CYCLES, 15}}, .writes = {{{0x2000, 0x01}}}},
        {.name = "RES 7,A", .code = {0xCB, 0xBF}, .before = {{A, 0xFF}, {F, 0x00}},
         .after = {{A, 0x7F}, {F, 0x00}}},
        {.name = "RLC (HL) at the last byte of page 63", .code = {0xCB, 0x06},
         .before = {{HL, 0xFFFF}, {MEM, 0x80, 0xFFFF}},
         .after = {{F, 0x01}, {CYCLES, 15}}, .writes = {{{0xFFFF, 0x01}}}},
    });
}

// ADC and SBC on HL take S, bit 5 and bit 3 from the high byte of the result and set WZ to the old
// HL + 1. 0x8000 - 1 gives 0x7FFF: bits 5 and 3 come from 0x7F, the half borrow sets H, the sign
// change sets V, and N is set, which makes F = 0x3E.
TEST_F(Prefixed, EdArithmeticLoadsAndControl) {
    run_cases({
        {.name = "NEG of 0x80", .code = {0xED, 0x44}, .before = {{A, 0x80}},
         .after = {{A, 0x80}, {F, 0x87}, {CYCLES, 8}, {R, 2}}},
        {.name = "NEG of 0", .code = {0xED, 0x4C}, .before = {{A, 0x00}}, .after = {{A, 0x00}, {F, 0x42}}},
        {.name = "NEG of 1", .code = {0xED, 0x7C}, .before = {{A, 0x01}}, .after = {{A, 0xFF}, {F, 0xBB}}},
        {.name = "SBC HL,DE", .code = {0xED, 0x52}, .before = {{HL, 0x8000}, {DE, 0x0001}, {F, 0x00}},
         .after = {{HL, 0x7FFF}, {F, 0x3E}, {WZ, 0x8001}, {CYCLES, 15}}},
        {.name = "ADC HL,BC", .code = {0xED, 0x4A}, .before = {{HL, 0x7FFF}, {BC, 0x0000}, {F, 0x01}},
         .after = {{HL, 0x8000}, {F, 0x94}, {WZ, 0x8000}}},
        {.name = "SBC HL,HL", .code = {0xED, 0x62}, .before = {{HL, 0x1234}, {F, 0x00}},
         .after = {{HL, 0x0000}, {F, 0x42}}},
        {.name = "SBC HL,HL with carry", .code = {0xED, 0x62}, .before = {{HL, 0x1234}, {F, 0x01}},
         .after = {{HL, 0xFFFF}, {F, 0xBB}}},
        {.name = "ADC HL,SP carries out", .code = {0xED, 0x7A}, .before = {{HL, 0xFFFF}, {SP, 0x0001}, {F, 0}},
         .after = {{HL, 0x0000}, {F, 0x51}}},
        {.name = "LD (nn),BC", .code = {0xED, 0x43, 0xFF, 0x20}, .before = {{BC, 0x1234}},
         .after = {{WZ, 0x2100}, {EFFECTIVE_ADDRESS, 0x20FF}, {CYCLES, 20}},
         .writes = {{{0x20FF, 0x34}, {0x2100, 0x12}}}},
        {.name = "LD SP,(nn)", .code = {0xED, 0x7B, 0x00, 0x20},
         .before = {{MEM, 0x34, 0x2000}, {MEM, 0x12, 0x2001}}, .after = {{SP, 0x1234}, {WZ, 0x2001}}},
        {.name = "ED 63 is LD (nn),HL", .code = {0xED, 0x63, 0x00, 0x20}, .before = {{HL, 0xBEEF}},
         .after = {{CYCLES, 20}}, .writes = {{{0x2000, 0xEF}, {0x2001, 0xBE}}}},
        {.name = "RETI restores IFF1", .code = {0xED, 0x4D}, .before = {{IFF1, 0}, {IFF2, 1}, {SP, 0x2000}},
         .after = {{IFF1, 1}, {PC, 0x0000}, {SP, 0x2002}, {CYCLES, 14}}},
        {.name = "IM 1", .code = {0xED, 0x56}, .after = {{IM, 1}}},
        {.name = "IM 2", .code = {0xED, 0x7E}, .after = {{IM, 2}}},
        {.name = "IM 0", .code = {0xED, 0x6E}, .before = {{IM, 2}}, .after = {{IM, 0}}},
        {.name = "LD A,I with IFF2", .code = {0xED, 0x57}, .before = {{I, 0}, {IFF2, 1}, {F, 0x01}},
         .after = {{A, 0}, {F, 0x45}, {CYCLES, 9}}},
        {.name = "LD A,I without IFF2", .code = {0xED, 0x57}, .before = {{I, 0}, {IFF2, 0}, {F, 0x01}},
         .after = {{F, 0x41}}},
        {.name = "LD R,A then LD A,R", .code = {0xED, 0x4F, 0xED, 0x5F}, .budget = 18, .before = {{A, 0x80}},
         .after = {{A, 0x82}, {R_BIT7, 0x80}}},
        {.name = "RRD", .code = {0xED, 0x67}, .before = {{A, 0x12}, {HL, 0x2000}, {MEM, 0x34, 0x2000}, {F, 1}},
         .after = {{A, 0x14}, {F, 0x05}, {WZ, 0x2001}, {CYCLES, 18}}, .writes = {{{0x2000, 0x23}}}},
        {.name = "RLD", .code = {0xED, 0x6F}, .before = {{A, 0x12}, {HL, 0x2000}, {MEM, 0x34, 0x2000}},
         .after = {{A, 0x13}}, .writes = {{{0x2000, 0x42}}}},
    });
}

// The whole of BC is the port address, with B in the upper half. In these cases only the A forms
// move WZ, to BC + 1 with a full 16-bit carry, so 0x34FF gives 0x3500.
TEST_F(Prefixed, EdPortsThroughC) {
    // The port reads as 0xFF, so IN sets S, bits 5 and 3 and even parity (0xAC) and keeps the old
    // carry, which makes 0xAD in the first case.
    run_cases({
        {.name = "IN B,(C) leaves WZ", .code = {0xED, 0x40}, .before = {{BC, 0x12BF}, {WZ, 0x5555}, {F, 0x01}},
         .after = {{B, 0xFF}, {F, 0xAD}, {WZ, 0x5555}, {CYCLES, 12}}, .port_reads = {{0x12BF}}},
        {.name = "IN A,(C) sets WZ", .code = {0xED, 0x78}, .before = {{BC, 0x12BF}},
         .after = {{A, 0xFF}, {WZ, 0x12C0}}},
        {.name = "IN (C) keeps only the flags", .code = {0xED, 0x70}, .before = {{BC, 0x0000}, {HL, 0}},
         .after = {{HL, 0}, {F, 0xAC}}},
        {.name = "OUT (C),0", .code = {0xED, 0x71}, .before = {{BC, 0x3412}, {WZ, 0x5555}},
         .after = {{WZ, 0x5555}}, .port_writes = {{{0x3412, 0x00}}}},
        {.name = "OUT (C),A sets WZ", .code = {0xED, 0x79}, .before = {{BC, 0x34FF}, {A, 0x56}},
         .after = {{WZ, 0x3500}}, .port_writes = {{{0x34FF, 0x56}}}},
    });
}

// An undefined opcode must use up both bytes and step R twice, yet leave registers, memory and
// ports alone.
TEST_F(Prefixed, UndefinedEdOpcodesAreEightCycleNoOperations) {
    for (int op : {0x00, 0x3F, 0x77, 0x7F, 0x80, 0xA4, 0xBF, 0xC0, 0xFF}) {
        // Each pass uses the same case name, so the trace tells which opcode failed.
        SCOPED_TRACE(op);
        run_cases({{.name = "undefined", .code = {0xED, static_cast<uint8_t>(op)},
                    .before = {{AF, 0x1234}, {BC, 0x5678}, {HL, 0x9ABC}, {WZ, 0x5555}},
                    .after = {{PC, 0x1002}, {R, 2}, {CYCLES, 8}, {AF, 0x1234}, {BC, 0x5678},
                              {HL, 0x9ABC}, {WZ, 0x5555}, {SP, 0xF000}},
                    .writes = std::vector<BusAccess>{}, .port_writes = std::vector<BusAccess>{}}});
    }
}

// While work remains, each step puts PC back on the ED byte, so a small budget can stop the
// instruction halfway. A repeated step costs 21 cycles and the last one 16: three bytes take 21 +
// 21 + 16 = 58, and R goes up by 2 per step, 6 in all.
TEST_F(Prefixed, BlockTransferAndCompare) {
    // LDI takes bits 5 and 3 from bits 1 and 3 of byte + A: 1 + 1 = 2 gives 0x20, and P/V adds
    // 0x04 because BC is still nonzero, so F = 0x24. CPI uses A - byte - H: 0x10 - 0x01 = 0x0F
    // with a half borrow, so 0x0E supplies both bits.
    run_cases({
        {.name = "LDIR first step", .code = {0xED, 0xB0},
         .before = {{BC, 3}, {HL, 0x2000}, {DE, 0x3000}, {MEM, 0x11, 0x2000}},
         .after = {{PC, 0x1000}, {WZ, 0x1001}, {BC, 2}, {HL, 0x2001}, {DE, 0x3001}, {CYCLES, 21}, {R, 2}},
         .writes = {{{0x3000, 0x11}}}},
        {.name = "LDIR of three bytes", .code = {0xED, 0xB0}, .budget = 58,
         .before = {{BC, 3}, {HL, 0x2000}, {DE, 0x3000}, {F, 0xFF}},
         .after = {{PC, 0x1002}, {BC, 0}, {CYCLES, 58}, {R, 6}, {F, 0xC1}}},
        {.name = "LDDR moves down", .code = {0xED, 0xB8}, .budget = 37,
         .before = {{BC, 2}, {HL, 0x2001}, {DE, 0x3001}, {MEM, 0xAA, 0x2000}, {MEM, 0xBB, 0x2001}},
         .after = {{HL, 0x1FFF}, {DE, 0x2FFF}, {MEM, 0xAA, 0x3000}, {MEM, 0xBB, 0x3001}}},
        {.name = "LDI of the last byte", .code = {0xED, 0xA0}, .before = {{BC, 1}, {F, 0x04}},
         .after = {{BC, 0}, {F, 0x00}, {CYCLES, 16}}},
        {.name = "LDI: bit 1 of v + A gives bit 5", .code = {0xED, 0xA0},
         .before = {{BC, 2}, {A, 0x01}, {HL, 0x2000}, {MEM, 0x01, 0x2000}, {F, 0}},
         .after = {{F, 0x24}, {WZ, 0}}},
        {.name = "LDI: bit 3 of v + A gives bit 3", .code = {0xED, 0xA0},
         .before = {{BC, 2}, {A, 0x04}, {HL, 0x2000}, {MEM, 0x04, 0x2000}, {F, 0}},
         .after = {{F, 0x0C}}},
        {.name = "CPIR finds the byte at once", .code = {0xED, 0xB1},
         .before = {{BC, 5}, {A, 0x42}, {HL, 0x2000}, {MEM, 0x42, 0x2000}},
         .after = {{PC, 0x1002}, {BC, 4}, {F, 0x46}, {CYCLES, 16}, {WZ, 1}}},
        {.name = "CPIR repeats on a mismatch", .code = {0xED, 0xB1},
         .before = {{BC, 5}, {A, 0x42}, {HL, 0x2000}},
         .after = {{PC, 0x1000}, {WZ, 0x1001}, {BC, 4}, {CYCLES, 21}}},
        {.name = "CPI bits 5 and 3 from r - H", .code = {0xED, 0xA1},
         .before = {{BC, 2}, {A, 0x10}, {HL, 0x2000}, {MEM, 0x01, 0x2000}, {F, 0x01}},
         .after = {{F, 0x3F}, {HL, 0x2001}}},
        {.name = "CPD counts WZ down", .code = {0xED, 0xA9}, .before = {{BC, 1}, {WZ, 0x0100}, {HL, 0x2000}},
         .after = {{WZ, 0x00FF}, {HL, 0x1FFF}, {BC, 0}}},
    });
}

// Input puts BC on the bus before B is decremented, output after it, and WZ is that same value
// plus or minus 1. INI with 0x0110 reads port 0x0110, while OTIR with 0x0155 writes to 0x0055 and
// leaves WZ = 0x0056.
TEST_F(Prefixed, BlockInputAndOutput) {
    // Bit 7 of the transferred byte becomes N, so 0x80 adds 0x02 to INI's flags.
    port_input = 0x80;
    // INIR's first pass takes 25 of the 26 cycles, so a second one of 20 still runs and the total
    // is 45. For output, H and C come from byte + the new L: OUTD's 0xFF + 0xFF overflows 8 bits,
    // OUTI's 1 + 0 doesn't.
    run_cases({
        {.name = "INI costs 20", .code = {0xED, 0xA2}, .before = {{BC, 0x0110}, {HL, 0x2000}},
         .after = {{B, 0}, {F, 0x42}, {WZ, 0x0111}, {HL, 0x2001}, {CYCLES, 20}, {MEM, 0x80, 0x2000}},
         .port_reads = {{0x0110}}},
        {.name = "INIR of two bytes", .code = {0xED, 0xB2}, .budget = 26,
         .before = {{BC, 0x0210}, {HL, 0x2000}}, .after = {{B, 0}, {CYCLES, 45}, {PC, 0x1002}},
         .port_reads = {{0x0210, 0x0110}}},
        {.name = "OTIR of one byte", .code = {0xED, 0xB3},
         .before = {{BC, 0x0155}, {HL, 0x2000}, {MEM, 0x77, 0x2000}},
         .after = {{B, 0}, {F, 0x44}, {CYCLES, 16}, {PC, 0x1002}, {WZ, 0x0056}},
         .port_writes = {{{0x0055, 0x77}}}},
        {.name = "OUTI with L wrapping", .code = {0xED, 0xA3},
         .before = {{BC, 0x0210}, {HL, 0x20FF}, {MEM, 0x01, 0x20FF}},
         .after = {{HL, 0x2100}, {F, 0x04}, {WZ, 0x0111}}, .port_writes = {{{0x0110, 0x01}}}},
        {.name = "OUTD carries into H and C", .code = {0xED, 0xAB},
         .before = {{BC, 0x0310}, {HL, 0x2000}, {MEM, 0xFF, 0x2000}},
         .after = {{HL, 0x1FFF}, {F, 0x13}, {WZ, 0x020F}}},
    });
}

TEST_F(Prefixed, IndWithCarryFromTheCounter) {
    // For IND, H and C come from byte + ((C - 1) & 0xFF). With C = 0 that is 0x01 + 0xFF = 0x100,
    // so a byte of 1 is just enough to carry.
    port_input = 0x01;
    run_cases({{.name = "IND", .code = {0xED, 0xAA}, .before = {{BC, 0x0200}, {HL, 0x2000}},
                .after = {{B, 1}, {F, 0x11}, {WZ, 0x01FF}, {HL, 0x1FFF}, {CYCLES, 20}}}});
}

}  // namespace
