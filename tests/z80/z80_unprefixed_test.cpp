// Unprefixed instructions: results, flags (bits 5 and 3 included), WZ, cost
// and the order of bus accesses, as a table of one-instruction cases at 0x1000.
#include "tests/z80/z80_test_machine.h"

namespace {

using Unprefixed = Z80Machine;
using enum Reg;

// F reads from bit 7 down as S, Z, bit 5, H, bit 3, P/V, N, C. ADD of 0x7F and 0x01 gives 0x80
// with S, H and P/V set: 0x80 + 0x10 + 0x04 = 0x94. CP is the odd one for bits 5 and 3: 0x30 -
// 0x08 is 0x28, which would set both, but the operand 0x08 sets only bit 3, so F is 0x1A and not
// 0x3A. ADD HL leaves WZ at the old HL + 1; the HL,HL case tells that from the sum, 0x8001 against
// 0x0000.
TEST_F(Unprefixed, ArithmeticAndLogic) {
    run_cases({
        {.name = "ADD A,n into overflow", .code = {0xC6, 0x01}, .before = {{A, 0x7F}},
         .after = {{A, 0x80}, {F, 0x94}, {CYCLES, 7}}},
        {.name = "ADC A,n with carry wraps", .code = {0xCE, 0x00}, .before = {{A, 0xFF}, {F, 0x01}},
         .after = {{A, 0x00}, {F, 0x51}}},
        {.name = "SUB n", .code = {0xD6, 0x01}, .before = {{A, 0x80}}, .after = {{A, 0x7F}, {F, 0x3E}}},
        {.name = "SBC A,n with borrow", .code = {0xDE, 0x01}, .before = {{A, 0x00}, {F, 0x01}},
         .after = {{A, 0xFE}, {F, 0xBB}}},
        {.name = "CP n takes bits 5 and 3 from the operand", .code = {0xFE, 0x08},
         .before = {{A, 0x30}}, .after = {{A, 0x30}, {F, 0x1A}}},
        {.name = "CP A", .code = {0xBF}, .before = {{A, 0x28}}, .after = {{A, 0x28}, {F, 0x6A}}},
        {.name = "XOR A", .code = {0xAF}, .before = {{A, 0x5A}, {F, 0xFF}},
         .after = {{A, 0x00}, {F, 0x44}}},
        {.name = "AND n sets H", .code = {0xE6, 0x0F}, .before = {{A, 0x3C}},
         .after = {{A, 0x0C}, {F, 0x1C}}},
        {.name = "OR (HL)", .code = {0xB6}, .before = {{A, 0x01}, {HL, 0x2000}, {MEM, 0x80, 0x2000}},
         .after = {{A, 0x81}, {F, 0x84}, {CYCLES, 7}}},
        {.name = "ADD A,B", .code = {0x80}, .before = {{A, 0x0F}, {B, 0x01}},
         .after = {{A, 0x10}, {F, 0x10}, {CYCLES, 4}}},
        {.name = "INC A keeps C", .code = {0x3C}, .before = {{A, 0x7F}, {F, 0x01}},
         .after = {{A, 0x80}, {F, 0x95}}},
        {.name = "DEC A keeps C", .code = {0x3D}, .before = {{A, 0x80}, {F, 0x01}},
         .after = {{A, 0x7F}, {F, 0x3F}}},
        {.name = "INC (HL) wraps", .code = {0x34}, .before = {{HL, 0x2000}, {MEM, 0xFF, 0x2000}, {F, 0x01}},
         .after = {{F, 0x51}, {CYCLES, 11}}, .writes = {{{0x2000, 0x00}}}},
        {.name = "DEC L", .code = {0x2D}, .before = {{HL, 0x1200}, {F, 0}},
         .after = {{HL, 0x12FF}, {F, 0xBA}}},
        {.name = "ADD HL,DE carries out of bit 11", .code = {0x19},
         .before = {{HL, 0x0FFF}, {DE, 0x0001}, {F, 0}},
         .after = {{HL, 0x1000}, {F, 0x10}, {WZ, 0x1000}, {CYCLES, 11}}},
        {.name = "ADD HL,HL keeps S, Z and P/V", .code = {0x29}, .before = {{HL, 0x8000}, {F, 0xC4}},
         .after = {{HL, 0x0000}, {F, 0xC5}, {WZ, 0x8001}}},
        {.name = "ADD HL,SP copies bits 13 and 11", .code = {0x39},
         .before = {{HL, 0x2000}, {SP, 0x0800}, {F, 0}}, .after = {{HL, 0x2800}, {F, 0x28}}},
        {.name = "INC BC wraps", .code = {0x03}, .before = {{BC, 0xFFFF}, {F, 0x00}},
         .after = {{BC, 0x0000}, {F, 0x00}, {CYCLES, 6}}},
        {.name = "DEC SP wraps", .code = {0x3B}, .before = {{SP, 0x0000}}, .after = {{SP, 0xFFFF}}},
    });
}

// RRA on 0x51 with carry set gives 0x28 with the old carry in bit 7, so 0xA8, and bit 0 becomes
// the new carry. SCF takes bits 5 and 3 from A or F: A = 0x08 and F = 0xD6 keep S, Z and P/V
// (0xC4), add bit 3 and C and drop H and N, which makes 0xCD. Two DAA cases run a real ADD or SUB
// first to get genuine H and N flags. Their budget of 11 covers both instructions: 7 cycles leave
// 4, so DAA still starts. For example 0x15 - 0x08 = 0x0D, corrected by 6 to 0x07.
TEST_F(Unprefixed, RotatesDaaAndFlagOperations) {
    run_cases({
        {.name = "RLCA keeps S, Z, P/V", .code = {0x07}, .before = {{A, 0x81}, {F, 0xC4}},
         .after = {{A, 0x03}, {F, 0xC5}}},
        {.name = "RRCA", .code = {0x0F}, .before = {{A, 0x01}, {F, 0x00}}, .after = {{A, 0x80}, {F, 0x01}}},
        {.name = "RLA", .code = {0x17}, .before = {{A, 0x80}, {F, 0x00}}, .after = {{A, 0x00}, {F, 0x01}}},
        {.name = "RRA takes the old carry", .code = {0x1F}, .before = {{A, 0x51}, {F, 0x01}},
         .after = {{A, 0xA8}, {F, 0x29}}},
        {.name = "CPL", .code = {0x2F}, .before = {{A, 0x28}, {F, 0x00}}, .after = {{A, 0xD7}, {F, 0x12}}},
        {.name = "SCF keeps set bits 5 and 3", .code = {0x37}, .before = {{A, 0x00}, {F, 0x28}},
         .after = {{F, 0x29}}},
        {.name = "SCF adds A's bits 5 and 3", .code = {0x37}, .before = {{A, 0x08}, {F, 0xD6}},
         .after = {{F, 0xCD}}},
        {.name = "CCF moves C into H", .code = {0x3F}, .before = {{A, 0x28}, {F, 0x01}},
         .after = {{F, 0x38}}},
        {.name = "DAA after 5 + 5", .code = {0xC6, 0x05, 0x27}, .budget = 11, .before = {{A, 0x05}},
         .after = {{A, 0x10}, {F, 0x10}, {CYCLES, 11}}},
        {.name = "DAA of 0x9A", .code = {0x27}, .before = {{A, 0x9A}, {F, 0x00}},
         .after = {{A, 0x00}, {F, 0x55}}},
        {.name = "DAA after a subtraction", .code = {0xD6, 0x08, 0x27}, .budget = 11, .before = {{A, 0x15}},
         .after = {{A, 0x07}, {F, 0x02}}},
    });
}

// WZ ends as the address + 1 for loads from memory, but a store of A puts A in the high byte and
// wraps the low one alone: DE = 0x20FF and A = 0x12 give 0x1200, not 0x2100. Word accesses wrap as
// well, so LD HL,(0xFFFF) takes its high byte from address 0. The write log is compared in order,
// which is how PUSH and EX (SP),HL are held to low byte first. LD B,(HL) can expect WZ = 0 because
// power-on clears it. EXX uses six different values so that a mixed-up pair shows.
TEST_F(Unprefixed, LoadsAndTheAddressLatch) {
    run_cases({
        {.name = "LD A,(BC)", .code = {0x0A}, .before = {{BC, 0x2000}, {MEM, 0x55, 0x2000}},
         .after = {{A, 0x55}, {WZ, 0x2001}, {CYCLES, 7}}},
        {.name = "LD (DE),A: W = A, Z = E + 1", .code = {0x12}, .before = {{DE, 0x20FF}, {A, 0x12}},
         .after = {{WZ, 0x1200}}, .writes = {{{0x20FF, 0x12}}}},
        {.name = "LD (0xFFFF),A", .code = {0x32, 0xFF, 0xFF}, .before = {{A, 0x12}},
         .after = {{WZ, 0x1200}, {EFFECTIVE_ADDRESS, 0xFFFF}, {CYCLES, 13}},
         .writes = {{{0xFFFF, 0x12}}}},
        {.name = "LD A,(nn)", .code = {0x3A, 0x00, 0x20}, .before = {{MEM, 0x99, 0x2000}},
         .after = {{A, 0x99}, {WZ, 0x2001}, {EFFECTIVE_ADDRESS, 0x2000}}},
        {.name = "LD HL,(0xFFFF) wraps", .code = {0x2A, 0xFF, 0xFF},
         .before = {{MEM, 0x34, 0xFFFF}, {MEM, 0x12, 0x0000}},
         .after = {{HL, 0x1234}, {WZ, 0x0000}, {CYCLES, 16}}},
        {.name = "LD (nn),HL", .code = {0x22, 0x00, 0x20}, .before = {{HL, 0x1234}},
         .after = {{WZ, 0x2001}, {CYCLES, 16}}, .writes = {{{0x2000, 0x34}, {0x2001, 0x12}}}},
        {.name = "LD (HL),n", .code = {0x36, 0x77}, .before = {{HL, 0x2000}},
         .after = {{CYCLES, 10}, {PC, 0x1002}}, .writes = {{{0x2000, 0x77}}}},
        {.name = "LD B,(HL)", .code = {0x46}, .before = {{HL, 0x2000}, {MEM, 0x42, 0x2000}},
         .after = {{B, 0x42}, {WZ, 0}}},
        {.name = "LD H,L", .code = {0x65}, .before = {{HL, 0x12AB}}, .after = {{HL, 0xABAB}}},
        {.name = "LD SP,HL", .code = {0xF9}, .before = {{HL, 0x4321}},
         .after = {{SP, 0x4321}, {CYCLES, 6}}},
        {.name = "PUSH BC at SP 0 writes low byte first", .code = {0xC5},
         .before = {{SP, 0x0000}, {BC, 0x1234}}, .after = {{SP, 0xFFFE}, {CYCLES, 11}},
         .writes = {{{0xFFFE, 0x34}, {0xFFFF, 0x12}}}},
        {.name = "POP AF loads all of F", .code = {0xF1},
         .before = {{SP, 0x2000}, {MEM, 0xFF, 0x2000}, {MEM, 0x12, 0x2001}},
         .after = {{AF, 0x12FF}, {SP, 0x2002}}},
        {.name = "EX (SP),HL", .code = {0xE3},
         .before = {{SP, 0x8000}, {MEM, 0x34, 0x8000}, {MEM, 0x12, 0x8001}, {HL, 0xABCD}},
         .after = {{HL, 0x1234}, {WZ, 0x1234}, {CYCLES, 19}},
         .writes = {{{0x8000, 0xCD}, {0x8001, 0xAB}}}},
        {.name = "EX AF,AF'", .code = {0x08}, .before = {{AF, 0x1122}, {AF2, 0x3344}},
         .after = {{AF, 0x3344}, {AF2, 0x1122}}},
        {.name = "EXX", .code = {0xD9}, .before = {{BC, 1}, {DE, 2}, {HL, 3}, {BC2, 4}, {DE2, 5}, {HL2, 6}},
         .after = {{BC, 4}, {DE, 5}, {HL, 6}, {BC2, 1}, {DE2, 2}, {HL2, 3}}},
        {.name = "EX DE,HL", .code = {0xEB}, .before = {{DE, 0x1234}, {HL, 0x5678}},
         .after = {{DE, 0x5678}, {HL, 0x1234}}},
    });
}

// Relative jumps count from the address after the instruction: JR 5 at 0x1000 lands on 0x1002 + 5
// = 0x1007, and 0xFE is -2, back to 0x1000. The budget of 1 stops such a loop after one pass. DJNZ
// decrements before it tests, so B = 0 becomes 0xFF and jumps. CALL stores 0x1003 at 0xEFFE as
// 0x03, 0x10, below the starting SP of 0xF000. The untaken CALL spells out an empty vector, since
// plain empty braces would leave the list absent and skip the check. RET M returns to 0 because
// the stack memory is cleared.
TEST_F(Unprefixed, JumpsCallsAndReturns) {
    run_cases({
        {.name = "JP nn", .code = {0xC3, 0x34, 0x12}, .after = {{PC, 0x1234}, {WZ, 0x1234}, {CYCLES, 10}}},
        {.name = "JP Z,nn not taken still sets WZ", .code = {0xCA, 0x34, 0x12}, .before = {{F, 0x00}},
         .after = {{PC, 0x1003}, {WZ, 0x1234}, {CYCLES, 10}}},
        {.name = "JP (HL) leaves WZ", .code = {0xE9}, .before = {{HL, 0x4000}, {WZ, 0x5555}},
         .after = {{PC, 0x4000}, {WZ, 0x5555}, {CYCLES, 4}}},
        {.name = "JR e", .code = {0x18, 0x05}, .after = {{PC, 0x1007}, {WZ, 0x1007}, {CYCLES, 12}}},
        {.name = "JR NZ not taken leaves WZ", .code = {0x20, 0x05}, .before = {{F, 0x40}, {WZ, 0x5555}},
         .after = {{PC, 0x1002}, {WZ, 0x5555}, {CYCLES, 7}}},
        {.name = "JR C backwards", .code = {0x38, 0xFE}, .before = {{F, 0x01}},
         .after = {{PC, 0x1000}, {CYCLES, 12}}},
        {.name = "DJNZ with B = 1 falls through", .code = {0x10, 0xFE}, .before = {{B, 1}},
         .after = {{B, 0}, {PC, 0x1002}, {CYCLES, 8}}},
        {.name = "DJNZ with B = 0 wraps and jumps", .code = {0x10, 0xFE}, .before = {{B, 0}},
         .after = {{B, 0xFF}, {PC, 0x1000}, {WZ, 0x1000}, {CYCLES, 13}}},
        {.name = "CALL nn pushes the next address", .code = {0xCD, 0x34, 0x12},
         .after = {{PC, 0x1234}, {WZ, 0x1234}, {EFFECTIVE_ADDRESS, 0x1234}, {SP, 0xEFFE}, {CYCLES, 17}},
         .writes = {{{0xEFFE, 0x03}, {0xEFFF, 0x10}}}},
        {.name = "CALL NZ not taken", .code = {0xC4, 0x34, 0x12}, .before = {{F, 0x40}},
         .after = {{PC, 0x1003}, {WZ, 0x1234}, {SP, 0xF000}, {CYCLES, 10}}, .writes = std::vector<BusAccess>{}},
        {.name = "CALL PE taken", .code = {0xEC, 0x34, 0x12}, .before = {{F, 0x04}},
         .after = {{PC, 0x1234}, {CYCLES, 17}}},
        {.name = "RET", .code = {0xC9}, .before = {{SP, 0xEFFE}, {MEM, 0x34, 0xEFFE}, {MEM, 0x12, 0xEFFF}},
         .after = {{PC, 0x1234}, {WZ, 0x1234}, {SP, 0xF000}, {CYCLES, 10}}},
        {.name = "RET NZ not taken", .code = {0xC0}, .before = {{F, 0x40}},
         .after = {{PC, 0x1001}, {SP, 0xF000}, {CYCLES, 5}}},
        {.name = "RET M taken", .code = {0xF8}, .before = {{F, 0x80}, {SP, 0xEFFE}},
         .after = {{PC, 0x0000}, {SP, 0xF000}, {CYCLES, 11}}},
        {.name = "RST 28", .code = {0xEF}, .after = {{PC, 0x0028}, {WZ, 0x0028}, {CYCLES, 11}},
         .writes = {{{0xEFFE, 0x01}, {0xEFFF, 0x10}}}},
    });
}

// A goes on the high half of the port address, so OUT (0x7F),A with A = 0x9F reaches port 0x9F7F;
// Z becomes n + 1 and wraps without touching W. IN receives the 0xFF that SetUp puts in port_input
// and must leave F alone. HALT with a budget of 12 takes three passes of 4 cycles, one in the run
// loop and two in a single step, hence R = 3 with PC unmoved. EI_DELAY is still 1 after EI because
// the loop clears it only before the next instruction, and the budget of 1 ends the call first.
TEST_F(Unprefixed, PortsAndControl) {
    run_cases({
        {.name = "OUT (n),A puts A on the high byte", .code = {0xD3, 0x7F}, .before = {{A, 0x9F}},
         .after = {{WZ, 0x9F80}, {CYCLES, 11}}, .port_writes = {{{0x9F7F, 0x9F}}}},
        {.name = "OUT (0xFF),A wraps Z", .code = {0xD3, 0xFF}, .before = {{A, 0x01}},
         .after = {{WZ, 0x0100}}},
        {.name = "IN A,(n)", .code = {0xDB, 0xDC}, .before = {{A, 0x00}, {F, 0x00}},
         .after = {{A, 0xFF}, {F, 0x00}, {WZ, 0x00DD}, {CYCLES, 11}}, .port_reads = {{0x00DC}}},
        {.name = "HALT stays on its address", .code = {0x76}, .budget = 12,
         .after = {{PC, 0x1000}, {HALTED, 1}, {R, 3}, {CYCLES, 12}}},
        {.name = "DI", .code = {0xF3}, .before = {{IFF1, 1}, {IFF2, 1}}, .after = {{IFF1, 0}, {IFF2, 0}}},
        {.name = "EI", .code = {0xFB}, .after = {{IFF1, 1}, {IFF2, 1}, {EI_DELAY, 1}}},
        {.name = "NOP steps R once", .code = {0x00}, .before = {{R, 0xFF}},
         .after = {{R, 0x00}, {PC, 0x1001}, {CYCLES, 4}}},
    });
}

}  // namespace
