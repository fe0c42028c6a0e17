// Placeholder entry points until the core lands; the interface is final.
#include "z80/z80.h"

Z80Registers z80_regs;
const uint8_t* z80_read_pages[Z80_PAGE_COUNT];
uint8_t* z80_write_pages[Z80_PAGE_COUNT];
void (*z80_write_byte)(int, int);
int (*z80_port_read)(int);
void (*z80_port_write)(int, int);

bool z80_init(int, int, void* param, int (*ack)(int)) {
    z80_regs = {};
    z80_regs.init_param = param;
    z80_regs.irq_acknowledge = ack;
    return true;
}
void z80_reset() {}
void z80_set_interrupt_line(int, int) {}
void z80_clear_cycle_total() {}
int64_t z80_cycles_elapsed() { return 0; }
void z80_execute(int64_t) {}
void z80_free_tables() {}
int z80_idle_cycles(int cycles) { return cycles; }
void z80_save_registers(Z80Registers*) {}
void z80_load_registers(const Z80Registers*) {}
void z80_write_stored_block(uint8_t*) {}
void z80_read_stored_block(const uint8_t*) {}
