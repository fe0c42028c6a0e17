// Internals shared by the core's files: counters, flag and cycle tables,
// handler tables, register byte views and the memory helpers that every
// instruction routine uses.
#pragma once

#include <bit>
#include <cstdint>

#include "z80/z80.h"

static_assert(std::endian::native == std::endian::little,
              "the 8-bit registers are the bytes of the 32-bit pair slots");

// Flag register bits. Bits 5 and 3 have no name on the chip; they copy result
// bits, so they are called Y and X here.
constexpr uint8_t Z80_F_S = 0x80;
constexpr uint8_t Z80_F_Z = 0x40;
constexpr uint8_t Z80_F_Y = 0x20;
constexpr uint8_t Z80_F_H = 0x10;
constexpr uint8_t Z80_F_X = 0x08;
constexpr uint8_t Z80_F_PV = 0x04;
constexpr uint8_t Z80_F_N = 0x02;
constexpr uint8_t Z80_F_C = 0x01;
constexpr uint8_t Z80_F_YX = Z80_F_Y | Z80_F_X;

// Counters of the run loop. The budget counters are 64-bit like the total, so
// that nothing wraps in a long session.
extern int64_t z80_cycles_left;      // negative when the last instruction overshot
extern int64_t z80_cycles_requested; // budget of the current or last call
extern int64_t z80_cycle_total;      // brought up to date at the end of each call
extern int z80_in_execute;
extern uint32_t z80_effective_address; // last absolute or indexed operand address

// Flag tables. The small ones are indexed by a result byte; the two large ones
// (128 KB each, allocated) by carry-in << 16 | old A << 8 | new A.
constexpr int Z80_ARITH_TABLE_SIZE = 2 * 256 * 256;
extern uint8_t z80_flags_sz[256];
extern uint8_t z80_flags_sz_bit[256];
extern uint8_t z80_flags_szp[256];
extern uint8_t z80_flags_inc[256];
extern uint8_t z80_flags_dec[256];
extern uint8_t* z80_flags_add;
extern uint8_t* z80_flags_sub;
// Allocates (when missing) and fills the flag tables; false when an allocation fails.
bool z80_build_flag_tables();
void z80_release_flag_tables();
inline bool z80_flag_tables_ready() {
    return z80_flags_add && z80_flags_sub;
}

// Cycle tables, and z80_cycle_tables pointing at them in the order main, cb,
// ed, index, index_cb, extra.
extern const uint8_t z80_cycles_main[256];
extern const uint8_t z80_cycles_cb[256];
extern const uint8_t z80_cycles_ed[256];
extern const uint8_t z80_cycles_index[256];
extern const uint8_t z80_cycles_index_cb[256];
extern const uint8_t z80_cycles_extra[256];
extern const uint8_t* z80_cycle_tables[6];
void z80_point_cycle_tables();

// Prefixed opcodes: one routine per opcode byte after the prefix. On entry PC
// is past that byte, R stepped and the whole table cost charged.
using Z80Handler = void (*)();
extern const Z80Handler z80_cb_handlers[256];
extern const Z80Handler z80_ed_handlers[256];
extern const Z80Handler z80_dd_handlers[256];
extern const Z80Handler z80_fd_handlers[256];
extern const Z80Handler z80_index_cb_handlers[256];

// Interrupt acceptance as the run loop does it: the NMI at the start of a
// call, the maskable interrupt before an instruction.
void z80_take_nmi();
void z80_take_interrupt();

// Runs the prefix bytes that follow a redundant DD or FD prefix; `table` is
// the table of the last prefix read.
void z80_prefix_chain(const Z80Handler* table);
// DD CB d xx and FD CB d xx, entered with PC at d.
void z80_index_cb_dispatch(uint32_t index);

// Expands M(0x00) ... M(0xFF), for switches and handler tables.
// clang-format off
#define Z80_EACH_ROW(M, h)                                                                         \
    M(0x##h##0) M(0x##h##1) M(0x##h##2) M(0x##h##3) M(0x##h##4) M(0x##h##5) M(0x##h##6)           \
    M(0x##h##7) M(0x##h##8) M(0x##h##9) M(0x##h##A) M(0x##h##B) M(0x##h##C) M(0x##h##D)           \
    M(0x##h##E) M(0x##h##F)
#define Z80_EACH_BYTE(M)                                                                           \
    Z80_EACH_ROW(M, 0) Z80_EACH_ROW(M, 1) Z80_EACH_ROW(M, 2) Z80_EACH_ROW(M, 3)                    \
    Z80_EACH_ROW(M, 4) Z80_EACH_ROW(M, 5) Z80_EACH_ROW(M, 6) Z80_EACH_ROW(M, 7)                    \
    Z80_EACH_ROW(M, 8) Z80_EACH_ROW(M, 9) Z80_EACH_ROW(M, A) Z80_EACH_ROW(M, B)                    \
    Z80_EACH_ROW(M, C) Z80_EACH_ROW(M, D) Z80_EACH_ROW(M, E) Z80_EACH_ROW(M, F)
// clang-format on

// Byte views of the register slots: the high byte is the first register of
// the pair's name (B of BC, A of AF, W of WZ).
inline uint8_t& z80_hi(uint32_t& pair) {
    return reinterpret_cast<uint8_t*>(&pair)[1];
}
inline uint8_t& z80_lo(uint32_t& pair) {
    return reinterpret_cast<uint8_t*>(&pair)[0];
}
inline uint8_t& z80_a() {
    return z80_hi(z80_regs.af);
}
inline uint8_t& z80_f() {
    return z80_lo(z80_regs.af);
}
inline uint8_t& z80_b() {
    return z80_hi(z80_regs.bc);
}
inline uint8_t& z80_c() {
    return z80_lo(z80_regs.bc);
}
inline uint8_t& z80_l() {
    return z80_lo(z80_regs.hl);
}

// The 8-bit operand r of an opcode (0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A; 6 is
// memory and has no register). `HL` chooses which pair gives H and L, so the
// same code serves IXh/IXl and IYh/IYl.
template <unsigned R, uint32_t Z80Registers::*HL = &Z80Registers::hl> inline uint8_t& z80_reg8() {
    static_assert(R < 8 && R != 6);
    if constexpr (R == 0)
        return z80_hi(z80_regs.bc);
    else if constexpr (R == 1)
        return z80_lo(z80_regs.bc);
    else if constexpr (R == 2)
        return z80_hi(z80_regs.de);
    else if constexpr (R == 3)
        return z80_lo(z80_regs.de);
    else if constexpr (R == 4)
        return z80_hi(z80_regs.*HL);
    else if constexpr (R == 5)
        return z80_lo(z80_regs.*HL);
    else
        return z80_a();
}

// Memory: reads are two loads through the page table, writes call the hook.
// Pairs never exceed 0xFFFF, so an address always stays inside the 64 pages.
inline uint8_t z80_read(uint32_t address) {
    return z80_read_pages[address >> 10][address & 0x3FF];
}
inline uint32_t z80_read16(uint32_t address) {
    return z80_read(address) | z80_read((address + 1) & 0xFFFF) << 8;
}
inline void z80_write(uint32_t address, uint8_t value) {
    z80_write_byte(address, value);
}
// Low byte first, at the lower address.
inline void z80_write16(uint32_t address, uint32_t value) {
    z80_write(address, value & 0xFF);
    z80_write((address + 1) & 0xFFFF, value >> 8);
}
inline uint8_t z80_fetch() {
    uint8_t value = z80_read(z80_regs.pc);
    z80_regs.pc = (z80_regs.pc + 1) & 0xFFFF;
    return value;
}
inline uint32_t z80_fetch16() {
    uint32_t low = z80_fetch();
    return low | z80_fetch() << 8;
}
// The operand address IX+d or IY+d; it goes into WZ and z80_effective_address.
inline uint32_t z80_fetch_indexed_address(uint32_t index) {
    uint32_t address = (index + static_cast<int8_t>(z80_fetch())) & 0xFFFF;
    z80_regs.wz = address;
    z80_effective_address = address;
    return address;
}
inline void z80_push(uint32_t value) {
    z80_regs.sp = (z80_regs.sp - 2) & 0xFFFF;
    z80_write16(z80_regs.sp, value);
}
inline uint32_t z80_pop() {
    uint32_t value = z80_read16(z80_regs.sp);
    z80_regs.sp = (z80_regs.sp + 2) & 0xFFFF;
    return value;
}
inline void z80_step_r() {
    z80_regs.r = static_cast<uint8_t>(z80_regs.r + 1);
}
