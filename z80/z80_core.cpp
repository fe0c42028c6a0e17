// The CPU record, its hooks and counters, and everything of the core that is
// not an instruction: initialisation, reset, interrupt lines, the stored block.
#include <cstring>

#include "z80/z80_internal.h"

Z80Registers z80_regs;
const uint8_t* z80_read_pages[Z80_PAGE_COUNT];
uint8_t* z80_write_pages[Z80_PAGE_COUNT];
void (*z80_write_byte)(int address, int value);
int (*z80_port_read)(int port);
void (*z80_port_write)(int port, int value);

int64_t z80_cycles_left;
int64_t z80_cycles_requested;
int64_t z80_cycle_total;
int z80_in_execute;
uint32_t z80_effective_address;

// On a 32-bit host the record is the stored block itself.
static_assert(sizeof(void*) != 4 || sizeof(Z80Registers) == Z80_STORED_BLOCK_SIZE);

bool z80_init(int, int, void* param, int (*irq_acknowledge)(int line)) {
    // Without its flag tables the core must not run: leave everything as it is.
    if (!z80_build_flag_tables()) return false;
    z80_regs = {};
    z80_regs.sp = 0xDFF0;
    z80_regs.af = 0x0040;
    z80_regs.ix = 0xFFFF;
    z80_regs.iy = 0xFFFF;
    z80_regs.init_param = param;
    z80_regs.irq_acknowledge = irq_acknowledge;
    z80_point_cycle_tables();
    return true;
}

void z80_reset() {
    z80_regs.pc = 0;
    z80_regs.wz = 0;
    z80_regs.r = 0;
    z80_regs.r_bit7 = 0;
    z80_regs.i = 0;
    z80_regs.interrupt_mode = 0;
    z80_regs.iff1 = 0;
    z80_regs.iff2 = 0;
    z80_regs.halted = 0;
    z80_regs.ei_delay = 0;
}

void z80_set_interrupt_line(int line, int state) {
    uint8_t level = static_cast<uint8_t>(state);
    if (line == Z80_NMI_LINE) {
        // Edge-triggered: only a rise from 0 raises an NMI.
        if (z80_regs.nmi_line == 0 && state != 0) z80_regs.nmi_pending = 1;
        z80_regs.nmi_line = level;
    } else {
        z80_regs.irq_line = level;
    }
}

void z80_clear_cycle_total() {
    z80_cycle_total = 0;
}

int64_t z80_cycles_elapsed() {
    if (z80_in_execute) return z80_cycle_total + z80_cycles_requested - z80_cycles_left;
    return z80_cycle_total;
}

void z80_free_tables() {
    z80_release_flag_tables();
}

int z80_idle_cycles(int cycles) {
    if (cycles > 0) {
        int steps = (cycles + 3) / 4;
        z80_regs.r = static_cast<uint8_t>(z80_regs.r + steps);
        z80_cycles_left -= 4 * int64_t{steps};
    }
    return cycles;
}

void z80_save_registers(Z80Registers* dst) {
    if (dst) *dst = z80_regs;
}

void z80_load_registers(const Z80Registers* src) {
    if (src) z80_regs = *src;
}

// The register pairs in stored order, each a 4-byte slot from offset 0.
static uint32_t Z80Registers::*const stored_pairs[] = {
    &Z80Registers::pc,  &Z80Registers::sp,  &Z80Registers::af,  &Z80Registers::bc,
    &Z80Registers::de,  &Z80Registers::hl,  &Z80Registers::ix,  &Z80Registers::iy,
    &Z80Registers::wz,  &Z80Registers::af2, &Z80Registers::bc2, &Z80Registers::de2,
    &Z80Registers::hl2,
};
// The single bytes, from offset 52.
static uint8_t Z80Registers::*const stored_bytes[] = {
    &Z80Registers::r,        &Z80Registers::r_bit7,   &Z80Registers::iff1,
    &Z80Registers::iff2,     &Z80Registers::halted,   &Z80Registers::interrupt_mode,
    &Z80Registers::i,        &Z80Registers::nmi_line, &Z80Registers::nmi_pending,
    &Z80Registers::irq_line, &Z80Registers::ei_delay, &Z80Registers::spare,
};
constexpr int STORED_BYTES_OFFSET = 52;
constexpr int STORED_POINTERS_OFFSET = 64;
static_assert(sizeof(stored_pairs) / sizeof(stored_pairs[0]) * 4 == STORED_BYTES_OFFSET);
static_assert(STORED_BYTES_OFFSET + sizeof(stored_bytes) / sizeof(stored_bytes[0]) ==
              STORED_POINTERS_OFFSET);

static void put32(uint8_t* dst, uint32_t value) {
    for (int k = 0; k < 4; k++)
        dst[k] = static_cast<uint8_t>(value >> (8 * k));
}

static uint32_t get32(const uint8_t* src) {
    return src[0] | src[1] << 8 | src[2] << 16 | static_cast<uint32_t>(src[3]) << 24;
}

void z80_write_stored_block(uint8_t* dst) {
    int offset = 0;
    for (auto pair : stored_pairs) {
        put32(dst + offset, z80_regs.*pair);
        offset += 4;
    }
    for (auto byte : stored_bytes)
        dst[offset++] = z80_regs.*byte;
    // The two pointer slots are stored as zeros: a host address means nothing
    // in a file and would make every run's file differ.
    put32(dst + offset, 0);
    put32(dst + offset + 4, 0);
}

void z80_read_stored_block(const uint8_t* src) {
    // Only the low 16 bits of a stored pair are a register: a high half would
    // take addresses past the 64 pages. The pointer slots stay as they are.
    int offset = 0;
    for (auto pair : stored_pairs) {
        z80_regs.*pair = get32(src + offset) & 0xFFFF;
        offset += 4;
    }
    for (auto byte : stored_bytes)
        z80_regs.*byte = src[offset++];
}
