// The DD and FD handler tables: every opcode after DD runs as the unprefixed
// instruction with IX in place of HL (IY after FD), the prefix adding 4 cycles
// and one R step. Entries CB, DD, ED and FD lead on to DD CB, the prefix
// chains and the ED instructions.
#include "z80/z80_ops_main.h"

#define Z80_DD_ENTRY(n) &z80_opcode<&Z80Registers::ix, n>,
#define Z80_FD_ENTRY(n) &z80_opcode<&Z80Registers::iy, n>,
const Z80Handler z80_dd_handlers[256] = {Z80_EACH_BYTE(Z80_DD_ENTRY)};
const Z80Handler z80_fd_handlers[256] = {Z80_EACH_BYTE(Z80_FD_ENTRY)};
#undef Z80_DD_ENTRY
#undef Z80_FD_ENTRY

// A prefix followed by another acts as a 4-cycle no-operation (the index
// table's DD and FD entries) and the last prefix decides the register. The
// chain is followed in a loop, not by recursion. Reading a further prefix pays
// for the one before it; when that uses up the budget, the step ends there and
// the prefix just read is fetched afresh by the next pass, so memory full of
// prefixes cannot hold the CPU past its budget.
void z80_prefix_chain(const Z80Handler* table) {
    for (;;) {
        uint8_t xx = z80_fetch();
        z80_cycles_left -= z80_cycles_index[xx];
        if (xx != 0xDD && xx != 0xFD) {
            table[xx]();
            return;
        }
        table = xx == 0xDD ? z80_dd_handlers : z80_fd_handlers;
        if (z80_cycles_left <= 0) {
            z80_regs.pc = (z80_regs.pc - 1) & 0xFFFF;
            return;
        }
    }
}

void z80_index_cb_dispatch(uint32_t index) {
    z80_fetch_indexed_address(index);
    uint8_t xx = z80_fetch();
    z80_cycles_left -= z80_cycles_index_cb[xx];
    z80_index_cb_handlers[xx]();
}
