// ED xx: port I/O through (C), 16-bit ADC and SBC, absolute 16-bit loads,
// NEG, RETN/RETI, IM, the I and R registers, RRD/RLD and the block
// instructions. The 178 undefined opcodes are 8-cycle no-operations.
#include "z80/z80_internal.h"

// A repeating block step moves PC back onto its ED byte, so every repeat is
// a new pass of the run loop with its own budget test and interrupt check.
template <unsigned Op> static void repeat_block_step() {
    z80_regs.pc = (z80_regs.pc - 2) & 0xFFFF;
    z80_cycles_left -= z80_cycles_extra[Op];
}

static uint8_t parity_flag(unsigned v) {
    return z80_flags_szp[v & 0xFF] & Z80_F_PV;
}

template <unsigned Op> static void block_transfer() { // LDI, LDD, LDIR, LDDR
    constexpr bool down = Op & 0x08, repeat = Op & 0x10;
    uint8_t v = z80_read(z80_regs.hl);
    z80_write(z80_regs.de, v);
    uint8_t t = v + z80_a();
    z80_regs.bc = (z80_regs.bc - 1) & 0xFFFF;
    z80_f() = (z80_f() & (Z80_F_S | Z80_F_Z | Z80_F_C)) | ((t & 0x02) << 4) | (t & Z80_F_X) |
              (z80_regs.bc ? Z80_F_PV : 0);
    z80_regs.hl = (z80_regs.hl + (down ? 0xFFFF : 1)) & 0xFFFF;
    z80_regs.de = (z80_regs.de + (down ? 0xFFFF : 1)) & 0xFFFF;
    if (repeat && z80_regs.bc != 0) {
        repeat_block_step<Op>();
        z80_regs.wz = (z80_regs.pc + 1) & 0xFFFF;
    }
}

template <unsigned Op> static void block_compare() { // CPI, CPD, CPIR, CPDR
    constexpr bool down = Op & 0x08, repeat = Op & 0x10;
    uint8_t a = z80_a();
    uint8_t v = z80_read(z80_regs.hl);
    uint8_t r = a - v;
    uint8_t half = (a ^ v ^ r) & Z80_F_H;
    uint8_t t = half ? r - 1 : r;
    z80_regs.bc = (z80_regs.bc - 1) & 0xFFFF;
    z80_f() = (z80_f() & Z80_F_C) | (z80_flags_sz[r] & ~Z80_F_YX) | half | Z80_F_N |
              ((t & 0x02) << 4) | (t & Z80_F_X) | (z80_regs.bc ? Z80_F_PV : 0);
    z80_regs.wz = (z80_regs.wz + (down ? 0xFFFF : 1)) & 0xFFFF;
    z80_regs.hl = (z80_regs.hl + (down ? 0xFFFF : 1)) & 0xFFFF;
    if (repeat && z80_regs.bc != 0 && r != 0) {
        repeat_block_step<Op>();
        z80_regs.wz = (z80_regs.pc + 1) & 0xFFFF;
    }
}

// Flags of the block I/O steps: S, Z, bits 5 and 3 from the new B, N from
// bit 7 of the byte, H and C from the carry of k, P/V the parity of k & 7 ^ B.
static void block_io_flags(uint8_t v, unsigned k) {
    uint8_t b = z80_b();
    z80_f() = z80_flags_sz[b] | (v & 0x80 ? Z80_F_N : 0) | (k > 0xFF ? Z80_F_H | Z80_F_C : 0) |
              parity_flag((k & 7) ^ b);
}

template <unsigned Op> static void block_input() { // INI, IND, INIR, INDR
    constexpr bool down = Op & 0x08, repeat = Op & 0x10;
    uint8_t v = static_cast<uint8_t>(z80_port_read(z80_regs.bc));
    z80_regs.wz = (z80_regs.bc + (down ? 0xFFFF : 1)) & 0xFFFF;
    z80_cycles_left -= z80_cycles_extra[down ? 0xAA : 0xA2];
    z80_b()--;
    z80_write(z80_regs.hl, v);
    block_io_flags(v, ((z80_c() + (down ? -1 : 1)) & 0xFF) + v);
    z80_regs.hl = (z80_regs.hl + (down ? 0xFFFF : 1)) & 0xFFFF;
    if (repeat && z80_b() != 0) repeat_block_step<Op>();
}

template <unsigned Op> static void block_output() { // OUTI, OUTD, OTIR, OTDR
    constexpr bool down = Op & 0x08, repeat = Op & 0x10;
    uint8_t v = z80_read(z80_regs.hl);
    z80_b()--;
    z80_regs.wz = (z80_regs.bc + (down ? 0xFFFF : 1)) & 0xFFFF;
    z80_port_write(z80_regs.bc, v);
    z80_regs.hl = (z80_regs.hl + (down ? 0xFFFF : 1)) & 0xFFFF;
    block_io_flags(v, z80_l() + v);
    if (repeat && z80_b() != 0) repeat_block_step<Op>();
}

// SBC HL,rr and ADC HL,rr, with the carry of F.
template <bool Subtract> static void arith16(uint32_t operand) {
    uint32_t hl = z80_regs.hl;
    uint32_t carry = z80_f() & Z80_F_C;
    uint32_t full = Subtract ? hl - operand - carry : hl + operand + carry;
    uint32_t result = full & 0xFFFF;
    uint32_t overflow =
        Subtract ? (hl ^ operand) & (hl ^ result) : ~(hl ^ operand) & (operand ^ result);
    z80_f() = ((result >> 8) & (Z80_F_S | Z80_F_YX)) | (result == 0 ? Z80_F_Z : 0) |
              (((hl ^ operand ^ full) >> 8) & Z80_F_H) | ((overflow >> 13) & Z80_F_PV) |
              (Subtract ? Z80_F_N : 0) | ((full >> 16) & Z80_F_C);
    z80_regs.wz = (hl + 1) & 0xFFFF;
    z80_regs.hl = result;
}

// Flags of LD A,I and LD A,R: P/V is IFF2.
static void load_a_flags() {
    z80_f() = z80_flags_sz[z80_a()] | (z80_f() & Z80_F_C) | (z80_regs.iff2 ? Z80_F_PV : 0);
}

template <unsigned Op> static void z80_op_ed() {
    constexpr unsigned y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    constexpr uint32_t Z80Registers::*rp[4] = {&Z80Registers::bc, &Z80Registers::de,
                                               &Z80Registers::hl, &Z80Registers::sp};
    if constexpr (Op >= 0xA0) {
        if constexpr (z == 0)
            block_transfer<Op>();
        else if constexpr (z == 1)
            block_compare<Op>();
        else if constexpr (z == 2)
            block_input<Op>();
        else
            block_output<Op>();
    } else if constexpr (z == 0) { // IN r,(C); IN (C) keeps only the flags
        uint8_t v = static_cast<uint8_t>(z80_port_read(z80_regs.bc));
        z80_f() = z80_flags_szp[v] | (z80_f() & Z80_F_C);
        if constexpr (y != 6) z80_reg8<y>() = v;
        if constexpr (y == 7) z80_regs.wz = (z80_regs.bc + 1) & 0xFFFF;
    } else if constexpr (z == 1) { // OUT (C),r; OUT (C),0
        uint8_t v = 0;
        if constexpr (y != 6) v = z80_reg8<y>();
        z80_port_write(z80_regs.bc, v);
        if constexpr (y == 7) z80_regs.wz = (z80_regs.bc + 1) & 0xFFFF;
    } else if constexpr (z == 2) {
        arith16<q == 0>(z80_regs.*rp[p]);
    } else if constexpr (z == 3) {
        uint32_t address = z80_fetch16();
        z80_effective_address = address;
        if constexpr (q == 0)
            z80_write16(address, z80_regs.*rp[p]);
        else
            z80_regs.*rp[p] = z80_read16(address);
        z80_regs.wz = (address + 1) & 0xFFFF;
    } else if constexpr (z == 4) { // NEG: the flags of 0 - A
        uint8_t n = -z80_a();
        z80_f() = z80_flags_sub[n];
        z80_a() = n;
    } else if constexpr (z == 5) { // RETN, RETI
        z80_regs.pc = z80_pop();
        z80_regs.iff1 = z80_regs.iff2;
        z80_regs.wz = z80_regs.pc;
    } else if constexpr (z == 6) {
        constexpr uint8_t modes[4] = {0, 0, 1, 2};
        z80_regs.interrupt_mode = modes[y & 3];
    } else if constexpr (y == 0) { // LD I,A
        z80_regs.i = z80_a();
    } else if constexpr (y == 1) { // LD R,A
        z80_regs.r = z80_a();
        z80_regs.r_bit7 = z80_a() & 0x80;
    } else if constexpr (y == 2) { // LD A,I
        z80_a() = z80_regs.i;
        load_a_flags();
    } else if constexpr (y == 3) { // LD A,R
        z80_a() = (z80_regs.r & 0x7F) | z80_regs.r_bit7;
        load_a_flags();
    } else { // RRD (y = 4), RLD (y = 5)
        uint32_t address = z80_regs.hl;
        uint8_t m = z80_read(address);
        uint8_t a = z80_a();
        z80_regs.wz = (address + 1) & 0xFFFF;
        if constexpr (y == 4) {
            z80_write(address, static_cast<uint8_t>((a & 0x0F) << 4 | m >> 4));
            z80_a() = (a & 0xF0) | (m & 0x0F);
        } else {
            z80_write(address, static_cast<uint8_t>(m << 4 | (a & 0x0F)));
            z80_a() = (a & 0xF0) | m >> 4;
        }
        z80_f() = z80_flags_szp[z80_a()] | (z80_f() & Z80_F_C);
    }
}

// Two bytes, 8 cycles, two R steps, and nothing else.
static void z80_op_ed_undefined() {}

static constexpr bool ed_defined(unsigned op) {
    if (op >= 0x40 && op <= 0x7F) return op != 0x77 && op != 0x7F;
    return op >= 0xA0 && op <= 0xBF && (op & 0x04) == 0;
}

#define Z80_ED_ENTRY(n)                                                                            \
    ed_defined(n) ? &z80_op_ed<(ed_defined(n) ? n : 0x40)> : &z80_op_ed_undefined,
const Z80Handler z80_ed_handlers[256] = {Z80_EACH_BYTE(Z80_ED_ENTRY)};
#undef Z80_ED_ENTRY
