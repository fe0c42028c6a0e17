// The run loop: NMI at the start of a call, the maskable interrupt before
// every instruction, then fetch and execute until the budget is used up. The
// unprefixed opcodes are the cases of one switch; prefixed ones go through
// their handler tables from the prefix cases. A halted CPU takes the passes
// left in its budget in one step.
#include "z80/z80_ops_main.h"

// The data-bus value of an acknowledge cycle; an idle bus reads 0xFF.
static uint32_t acknowledge_value() {
    return z80_regs.irq_acknowledge ? static_cast<uint32_t>(z80_regs.irq_acknowledge(0)) : 0xFF;
}

void z80_take_nmi() {
    if (z80_regs.halted) {
        z80_regs.pc = (z80_regs.pc + 1) & 0xFFFF;
        z80_regs.halted = 0;
    }
    z80_regs.iff1 = 0; // IFF2 keeps the state for RETN
    z80_push(z80_regs.pc);
    z80_cycles_left -= 11;
    z80_regs.wz = 0x0066;
    z80_regs.nmi_pending = 0;
    z80_regs.pc = 0x0066;
}

void z80_take_interrupt() {
    z80_regs.iff2 = 0;
    if (z80_regs.halted) {
        z80_regs.halted = 0;
        z80_regs.pc = (z80_regs.pc + 1) & 0xFFFF;
    }
    z80_regs.iff1 = 0;
    uint32_t bus = acknowledge_value();
    switch (z80_regs.interrupt_mode) {
    case 2: {
        z80_push(z80_regs.pc);
        uint32_t vector = (z80_regs.i << 8 | (bus & 0xFF)) & 0xFFFF;
        z80_regs.pc = z80_read16(vector);
        z80_cycles_left -= z80_cycles_main[0xCD] + z80_cycles_extra[0xFF];
        break;
    }
    case 1:
        z80_push(z80_regs.pc);
        z80_regs.pc = 0x0038;
        z80_cycles_left -= z80_cycles_main[0xFF] + z80_cycles_extra[0xFF];
        break;
    default:
        // Mode 0 runs the instruction on the bus: a JP or CALL with its address
        // in the low 16 bits, otherwise an RST.
        if ((bus >> 16 & 0xFF) == 0xC3) {
            z80_regs.pc = bus & 0xFFFF;
            z80_cycles_left -= z80_cycles_main[0xC3] + z80_cycles_extra[0xFF];
        } else if ((bus >> 16 & 0xFF) == 0xCD) {
            z80_push(z80_regs.pc);
            z80_regs.pc = bus & 0xFFFF;
            z80_cycles_left -= z80_cycles_main[0xCD] + z80_cycles_extra[0xFF];
        } else {
            z80_push(z80_regs.pc);
            z80_regs.pc = bus & 0x38;
            z80_cycles_left -= z80_cycles_main[0xFF] + z80_cycles_extra[0xFF];
        }
        break;
    }
    z80_regs.wz = z80_regs.pc;
}

// A halted CPU fetches and executes its HALT again on every pass, for 4
// cycles and one R step each. A pass touches neither memory nor ports, so
// nothing can raise the interrupt line or move the page table until the call
// ends: when the interrupt cannot be accepted at the next pass, it cannot be
// at any later one, and the passes the budget still holds are taken at once.
static void halt_through_budget() {
    if (z80_cycles_left <= 0 || (z80_regs.irq_line && z80_regs.iff1)) return;
    const int64_t cost = z80_cycles_main[0x76];
    const int64_t passes = (z80_cycles_left + cost - 1) / cost;
    z80_regs.r = static_cast<uint8_t>(z80_regs.r + passes);
    z80_cycles_left -= passes * cost;
}

template <unsigned Op> static inline void run_unprefixed() {
    z80_opcode<&Z80Registers::hl, Op>();
    if constexpr (Op == 0x76) halt_through_budget();
}

void z80_execute(int64_t cycles) {
    if (!z80_flag_tables_ready()) return;
    z80_cycles_requested = cycles;
    z80_cycles_left = cycles;
    z80_in_execute = 1;

    if (z80_regs.nmi_pending) z80_take_nmi();

    while (z80_cycles_left > 0) {
        if (z80_regs.irq_line && z80_regs.iff1 && !z80_regs.ei_delay) {
            z80_take_interrupt();
            z80_regs.ei_delay = 0;
            if (z80_cycles_left <= 0) break;
        }
        z80_regs.ei_delay = 0;

        z80_step_r();
        uint8_t op = z80_fetch();
        z80_cycles_left -= z80_cycles_main[op];
        switch (op) {
#define Z80_CASE(n)                                                                                \
    case n: run_unprefixed<n>(); break;
            Z80_EACH_BYTE(Z80_CASE)
#undef Z80_CASE
        }
    }

    z80_cycle_total += z80_cycles_requested - z80_cycles_left;
    z80_in_execute = 0;
}
