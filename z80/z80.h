// Z80 CPU core: one CPU whose state lives in the static record `z80_regs`.
// The console machine installs the memory and port hooks, then runs the CPU
// scanline by scanline with z80_execute.
#pragma once

#include <cstdint>

// The register block. Each register pair is a 16-bit value in a 32-bit slot
// whose high half is always 0; the 8-bit registers are the bytes of these
// slots (A is the high byte of af, F the low byte, and so on). The stored
// form is 72 bytes, little-endian (z80_write_stored_block); in memory the two
// last slots hold a pointer and a function pointer of the host's width.
struct Z80Registers {
    uint32_t pc;
    uint32_t sp;
    uint32_t af;
    uint32_t bc;
    uint32_t de;
    uint32_t hl;
    uint32_t ix;
    uint32_t iy;
    uint32_t wz;  // internal address latch: W high byte, Z low byte
    uint32_t af2; // alternate AF, BC, DE, HL
    uint32_t bc2;
    uint32_t de2;
    uint32_t hl2;
    uint8_t r;      // refresh register; the whole byte counts opcode fetches
    uint8_t r_bit7; // bit 7 of R as last written by LD R,A (0x00 or 0x80)
    uint8_t iff1;   // interrupt enable flip-flops (0 or 1)
    uint8_t iff2;
    uint8_t halted;         // 1 from a HALT until an interrupt is accepted
    uint8_t interrupt_mode; // 0, 1 or 2
    uint8_t i;              // interrupt vector register
    uint8_t nmi_line;       // last level given for the NMI line
    uint8_t nmi_pending;    // an NMI edge seen and not yet taken
    uint8_t irq_line;       // level of the maskable interrupt line
    uint8_t ei_delay;       // 1 right after EI: blocks the interrupt check once
    uint8_t spare;
    void* init_param;                 // the parameter given to z80_init; never read
    int (*irq_acknowledge)(int line); // data-bus value of an interrupt acknowledge
};

extern Z80Registers z80_regs;

// The stored register block: 72 bytes, little-endian, field by field.
constexpr int Z80_STORED_BLOCK_SIZE = 72;

// Memory and ports, installed by the machine before the first z80_execute.
// Every CPU read goes through z80_read_pages: the byte at address a is
// z80_read_pages[a >> 10][a & 0x3FF]. Every write calls z80_write_byte.
constexpr int Z80_PAGE_COUNT = 64;
constexpr int Z80_PAGE_SIZE = 1024;
extern const uint8_t* z80_read_pages[Z80_PAGE_COUNT];
extern uint8_t* z80_write_pages[Z80_PAGE_COUNT]; // not used by the core
extern void (*z80_write_byte)(int address, int value);
extern int (*z80_port_read)(int port); // full 16-bit port; returns 0-255
extern void (*z80_port_write)(int port, int value);

// Interrupt line numbers for z80_set_interrupt_line: 32 is the NMI, every other
// number the maskable line.
constexpr int Z80_NMI_LINE = 32;
constexpr int Z80_IRQ_LINE = 0;

// Builds the flag tables (the two 128 KB ones only once per run), clears the
// register block and sets its power-on values, the parameter and the
// acknowledge callback. The two integers are not read. Returns false, changing
// nothing else, when the flag tables cannot be allocated; the CPU then does not
// run (z80_execute returns at once) until a later z80_init succeeds.
bool z80_init(int unused_a, int unused_b, void* param, int (*irq_acknowledge)(int line));
// PC, WZ, R, I, interrupt mode, flip-flops, HALT and EI delay to 0; the other
// registers, the lines and the pointer slots stay.
void z80_reset();
// NMI (line 32): edge-triggered, taken at the start of the next z80_execute.
// Any other line: the level of the maskable interrupt.
void z80_set_interrupt_line(int line, int state);
void z80_clear_cycle_total();
// Cycles since z80_clear_cycle_total; inside z80_execute (from a hook) the
// instruction being executed is already counted in full.
int64_t z80_cycles_elapsed();
// Runs instructions until the budget is used up; the last one may overshoot,
// which is counted in the total but not carried into the next call. A pending
// NMI is taken first, whatever the budget.
void z80_execute(int64_t cycles);
// Frees the two large flag tables; the next z80_init builds them again.
void z80_free_tables();
// Idles in 4-cycle steps (cycles rounded up to a multiple of 4), stepping R
// once per step. Returns its argument.
int z80_idle_cycles(int cycles);

// Copy the in-memory block within one run, pointer slots included; null does nothing.
void z80_save_registers(Z80Registers* dst);
void z80_load_registers(const Z80Registers* src);

// The stored block of save states, Z80_STORED_BLOCK_SIZE bytes at dst or src.
// The writer stores every field little-endian and the pointer slots as zeros
// (their 8 bytes stay in the layout). The reader takes the low 16 bits of
// each pair and the bytes as stored, and keeps the live pointer slots: a
// stored block never installs a callback, nor takes an address past the 64
// pages.
void z80_write_stored_block(uint8_t* dst);
void z80_read_stored_block(const uint8_t* src);
