// The unprefixed instruction set, written once for the three places it runs:
// the switch of the run loop (HL), and the DD and FD handler tables (IX, IY).
// Under DD or FD an opcode that uses HL, H, L or (HL) works on the index
// register, its halves or (IX+d) instead; every other opcode runs unchanged.
// Each instantiation is straight-line code for one opcode.
#pragma once

#include "z80/z80_internal.h"

// The eight accumulator operations of opcodes 0x80-0xBF and 0xC6-0xFE (bits 5-3).
template <unsigned Op> inline void z80_alu(uint8_t v) {
    uint8_t& a = z80_a();
    uint8_t& f = z80_f();
    unsigned carry = f & Z80_F_C;
    if constexpr (Op == 0) { // ADD
        uint8_t n = a + v;
        f = z80_flags_add[a << 8 | n];
        a = n;
    } else if constexpr (Op == 1) { // ADC
        uint8_t n = a + v + carry;
        f = z80_flags_add[carry << 16 | a << 8 | n];
        a = n;
    } else if constexpr (Op == 2) { // SUB
        uint8_t n = a - v;
        f = z80_flags_sub[a << 8 | n];
        a = n;
    } else if constexpr (Op == 3) { // SBC
        uint8_t n = a - v - carry;
        f = z80_flags_sub[carry << 16 | a << 8 | n];
        a = n;
    } else if constexpr (Op == 4) { // AND
        a &= v;
        f = z80_flags_szp[a] | Z80_F_H;
    } else if constexpr (Op == 5) { // XOR
        a ^= v;
        f = z80_flags_szp[a];
    } else if constexpr (Op == 6) { // OR
        a |= v;
        f = z80_flags_szp[a];
    } else { // CP: bits 5 and 3 come from the operand
        uint8_t n = a - v;
        f = (z80_flags_sub[a << 8 | n] & ~Z80_F_YX) | (v & Z80_F_YX);
    }
}

// Conditions of bits 5-3: NZ, Z, NC, C, PO, PE, P, M.
template <unsigned Cc> inline bool z80_condition() {
    constexpr uint8_t masks[4] = {Z80_F_Z, Z80_F_C, Z80_F_PV, Z80_F_S};
    bool set = (z80_f() & masks[Cc >> 1]) != 0;
    return (Cc & 1) ? set : !set;
}

// ADD HL,rr and ADD IX,rr: S, Z and P/V keep; H and C from bits 11 and 15;
// bits 5 and 3 from the high byte of the result.
inline uint32_t z80_add16(uint32_t target, uint32_t operand) {
    uint32_t sum = target + operand;
    uint8_t& f = z80_f();
    f = (f & (Z80_F_S | Z80_F_Z | Z80_F_PV)) | (((target ^ operand ^ sum) >> 8) & Z80_F_H) |
        ((sum >> 16) & Z80_F_C) | ((sum >> 8) & Z80_F_YX);
    z80_regs.wz = (target + 1) & 0xFFFF;
    return sum & 0xFFFF;
}

inline void z80_daa() {
    uint8_t a = z80_a();
    uint8_t f = z80_f();
    bool adjust_low = (f & Z80_F_H) || (a & 0x0F) > 9;
    bool adjust_high = (f & Z80_F_C) || a > 0x99;
    uint8_t b = a;
    if (f & Z80_F_N) {
        if (adjust_low) b -= 6;
        if (adjust_high) b -= 0x60;
    } else {
        if (adjust_low) b += 6;
        if (adjust_high) b += 0x60;
    }
    z80_f() = z80_flags_szp[b] | (f & (Z80_F_N | Z80_F_C)) | (a > 0x99 ? Z80_F_C : 0) |
              ((a ^ b) & Z80_F_H);
    z80_a() = b;
}

// Relative jump: e follows the opcode; PC after it is the base.
inline void z80_jump_relative() {
    int8_t e = static_cast<int8_t>(z80_fetch());
    z80_regs.pc = (z80_regs.pc + e) & 0xFFFF;
    z80_regs.wz = z80_regs.pc;
}

template <uint32_t Z80Registers::*HL, unsigned Op> [[gnu::always_inline]] inline void z80_opcode() {
    constexpr bool indexed = HL != &Z80Registers::hl;
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    // The pairs of the rp encoding (BC, DE, HL, SP) and of PUSH/POP (AF for SP).
    constexpr uint32_t Z80Registers::*rp[4] = {&Z80Registers::bc, &Z80Registers::de, HL,
                                               &Z80Registers::sp};
    constexpr uint32_t Z80Registers::*rp2[4] = {&Z80Registers::bc, &Z80Registers::de, HL,
                                                &Z80Registers::af};
    // (HL), or (IX+d) with the displacement fetched here.
    auto memory_address = []() -> uint32_t {
        if constexpr (indexed)
            return z80_fetch_indexed_address(z80_regs.*HL);
        else
            return z80_regs.hl;
    };

    if constexpr (Op == 0x76) { // HALT: execute it again on every pass
        z80_regs.halted = 1;
        z80_regs.pc = (z80_regs.pc - 1) & 0xFFFF;
    } else if constexpr (x == 1) { // LD r,r'
        if constexpr (y == 6) {
            uint32_t address = memory_address();
            z80_write(address, z80_reg8<z>());
        } else if constexpr (z == 6) {
            z80_reg8<y>() = z80_read(memory_address());
        } else if constexpr (y != z) {
            z80_reg8<y, HL>() = z80_reg8<z, HL>();
        }
    } else if constexpr (x == 2) { // ALU A,r
        if constexpr (z == 6)
            z80_alu<y>(z80_read(memory_address()));
        else
            z80_alu<y>(z80_reg8<z, HL>());
    } else if constexpr (x == 0 && z == 0) {
        if constexpr (y == 1) { // EX AF,AF'
            uint32_t t = z80_regs.af;
            z80_regs.af = z80_regs.af2;
            z80_regs.af2 = t;
        } else if constexpr (y == 2) { // DJNZ
            if (--z80_b() != 0) {
                z80_jump_relative();
                z80_cycles_left -= z80_cycles_extra[Op];
            } else {
                z80_regs.pc = (z80_regs.pc + 1) & 0xFFFF;
            }
        } else if constexpr (y == 3) { // JR e
            z80_jump_relative();
        } else if constexpr (y >= 4) { // JR cc,e
            if (z80_condition<y - 4>()) {
                z80_jump_relative();
                z80_cycles_left -= z80_cycles_extra[Op];
            } else {
                z80_regs.pc = (z80_regs.pc + 1) & 0xFFFF;
            }
        } // y == 0: NOP
    } else if constexpr (x == 0 && z == 1) {
        if constexpr (q == 0)
            z80_regs.*rp[p] = z80_fetch16(); // LD rr,nn
        else
            z80_regs.*HL = z80_add16(z80_regs.*HL, z80_regs.*rp[p]); // ADD HL,rr
    } else if constexpr (x == 0 && z == 2) {
        if constexpr (p < 2) { // LD (BC),A / LD (DE),A / LD A,(BC) / LD A,(DE)
            uint32_t address = z80_regs.*rp[p];
            if constexpr (q == 0) {
                z80_write(address, z80_a());
                z80_regs.wz = z80_a() << 8 | ((address + 1) & 0xFF);
            } else {
                z80_a() = z80_read(address);
                z80_regs.wz = (address + 1) & 0xFFFF;
            }
        } else {
            uint32_t address = z80_fetch16();
            z80_effective_address = address;
            if constexpr (Op == 0x22) { // LD (nn),HL
                z80_write16(address, z80_regs.*HL);
                z80_regs.wz = (address + 1) & 0xFFFF;
            } else if constexpr (Op == 0x2A) { // LD HL,(nn)
                z80_regs.*HL = z80_read16(address);
                z80_regs.wz = (address + 1) & 0xFFFF;
            } else if constexpr (Op == 0x32) { // LD (nn),A
                z80_write(address, z80_a());
                z80_regs.wz = z80_a() << 8 | ((address + 1) & 0xFF);
            } else { // LD A,(nn)
                z80_a() = z80_read(address);
                z80_regs.wz = (address + 1) & 0xFFFF;
            }
        }
    } else if constexpr (x == 0 && z == 3) { // INC rr / DEC rr
        z80_regs.*rp[p] = (z80_regs.*rp[p] + (q ? 0xFFFF : 1)) & 0xFFFF;
    } else if constexpr (x == 0 && (z == 4 || z == 5)) { // INC r / DEC r
        const uint8_t* table = z == 4 ? z80_flags_inc : z80_flags_dec;
        uint8_t carry = z80_f() & Z80_F_C;
        if constexpr (y == 6) {
            uint32_t address = memory_address();
            uint8_t m = z80_read(address) + (z == 4 ? 1 : -1);
            z80_f() = table[m] | carry;
            z80_write(address, m);
        } else {
            uint8_t& r = z80_reg8<y, HL>();
            r += z == 4 ? 1 : -1;
            z80_f() = table[r] | carry;
        }
    } else if constexpr (x == 0 && z == 6) { // LD r,n
        if constexpr (y == 6) {
            uint32_t address = memory_address(); // d comes before n
            z80_write(address, z80_fetch());
        } else {
            z80_reg8<y, HL>() = z80_fetch();
        }
    } else if constexpr (x == 0 && z == 7) {
        uint8_t& a = z80_a();
        uint8_t& f = z80_f();
        constexpr uint8_t keep = Z80_F_S | Z80_F_Z | Z80_F_PV;
        if constexpr (y == 0) { // RLCA
            a = a << 1 | a >> 7;
            f = (f & keep) | (a & (Z80_F_YX | Z80_F_C));
        } else if constexpr (y == 1) { // RRCA
            f = (f & keep) | (a & Z80_F_C);
            a = a >> 1 | a << 7;
            f |= a & Z80_F_YX;
        } else if constexpr (y == 2) { // RLA
            uint8_t carry_out = a >> 7;
            a = a << 1 | (f & Z80_F_C);
            f = (f & keep) | (a & Z80_F_YX) | carry_out;
        } else if constexpr (y == 3) { // RRA
            uint8_t carry_out = a & 1;
            a = a >> 1 | (f & Z80_F_C) << 7;
            f = (f & keep) | (a & Z80_F_YX) | carry_out;
        } else if constexpr (y == 4) {
            z80_daa();
        } else if constexpr (y == 5) { // CPL
            a = ~a;
            f = (f & (keep | Z80_F_C)) | Z80_F_H | Z80_F_N | (a & Z80_F_YX);
        } else if constexpr (y == 6) { // SCF: bits 5 and 3 accumulate A's
            f = (f & 0xEC) | (a & Z80_F_YX) | Z80_F_C;
        } else { // CCF
            f = ((f & 0xED) | (f & Z80_F_C) << 4 | (a & Z80_F_YX)) ^ Z80_F_C;
        }
    } else if constexpr (x == 3 && z == 0) { // RET cc
        if (z80_condition<y>()) {
            z80_regs.pc = z80_pop();
            z80_regs.wz = z80_regs.pc;
            z80_cycles_left -= z80_cycles_extra[Op];
        }
    } else if constexpr (x == 3 && z == 1) {
        if constexpr (q == 0) { // POP rr
            z80_regs.*rp2[p] = z80_pop();
        } else if constexpr (p == 0) { // RET
            z80_regs.pc = z80_pop();
            z80_regs.wz = z80_regs.pc;
        } else if constexpr (p == 1) { // EXX: always the real HL
            uint32_t t;
            t = z80_regs.bc, z80_regs.bc = z80_regs.bc2, z80_regs.bc2 = t;
            t = z80_regs.de, z80_regs.de = z80_regs.de2, z80_regs.de2 = t;
            t = z80_regs.hl, z80_regs.hl = z80_regs.hl2, z80_regs.hl2 = t;
        } else if constexpr (p == 2) { // JP (HL)
            z80_regs.pc = z80_regs.*HL;
        } else { // LD SP,HL
            z80_regs.sp = z80_regs.*HL;
        }
    } else if constexpr (x == 3 && z == 2) { // JP cc,nn
        uint32_t target = z80_fetch16();
        z80_regs.wz = target;
        if (z80_condition<y>()) z80_regs.pc = target;
    } else if constexpr (Op == 0xC3) { // JP nn
        z80_regs.pc = z80_fetch16();
        z80_regs.wz = z80_regs.pc;
    } else if constexpr (Op == 0xD3) { // OUT (n),A
        uint8_t n = z80_fetch();
        uint8_t a = z80_a();
        z80_port_write(a << 8 | n, a);
        z80_regs.wz = a << 8 | ((n + 1) & 0xFF);
    } else if constexpr (Op == 0xDB) { // IN A,(n)
        uint32_t port = z80_a() << 8 | z80_fetch();
        z80_a() = static_cast<uint8_t>(z80_port_read(port));
        z80_regs.wz = (port + 1) & 0xFFFF;
    } else if constexpr (Op == 0xE3) { // EX (SP),HL
        uint32_t sp = z80_regs.sp;
        uint32_t value = z80_read16(sp);
        z80_write16(sp, z80_regs.*HL);
        z80_regs.*HL = value;
        z80_regs.wz = value;
    } else if constexpr (Op == 0xEB) { // EX DE,HL: always the real HL
        uint32_t t = z80_regs.de;
        z80_regs.de = z80_regs.hl;
        z80_regs.hl = t;
    } else if constexpr (Op == 0xF3) { // DI
        z80_regs.iff1 = z80_regs.iff2 = 0;
    } else if constexpr (Op == 0xFB) { // EI
        z80_regs.iff1 = z80_regs.iff2 = 1;
        z80_regs.ei_delay = 1;
    } else if constexpr (x == 3 && z == 4) { // CALL cc,nn
        uint32_t target = z80_fetch16();
        z80_regs.wz = target;
        if (z80_condition<y>()) {
            z80_effective_address = target;
            z80_push(z80_regs.pc);
            z80_regs.pc = target;
            z80_cycles_left -= z80_cycles_extra[Op];
        }
    } else if constexpr (x == 3 && z == 5 && q == 0) { // PUSH rr
        z80_push(z80_regs.*rp2[p]);
    } else if constexpr (Op == 0xCD) { // CALL nn
        uint32_t target = z80_fetch16();
        z80_regs.wz = target;
        z80_effective_address = target;
        z80_push(z80_regs.pc);
        z80_regs.pc = target;
    } else if constexpr (x == 3 && z == 6) { // ALU A,n
        z80_alu<y>(z80_fetch());
    } else if constexpr (x == 3 && z == 7) { // RST p
        z80_push(z80_regs.pc);
        z80_regs.pc = Op & 0x38;
        z80_regs.wz = z80_regs.pc;
    } else if constexpr (Op == 0xCB) {
        if constexpr (indexed) {
            z80_index_cb_dispatch(z80_regs.*HL);
        } else {
            z80_step_r();
            uint8_t xx = z80_fetch();
            z80_cycles_left -= z80_cycles_cb[xx];
            z80_cb_handlers[xx]();
        }
    } else if constexpr (Op == 0xED) { // also DD ED and FD ED: HL stays HL
        z80_step_r();
        uint8_t xx = z80_fetch();
        z80_cycles_left -= z80_cycles_ed[xx];
        z80_ed_handlers[xx]();
    } else if constexpr (Op == 0xDD || Op == 0xFD) {
        const Z80Handler* table = Op == 0xDD ? z80_dd_handlers : z80_fd_handlers;
        if constexpr (indexed) {
            z80_prefix_chain(table);
        } else {
            z80_step_r();
            uint8_t xx = z80_fetch();
            z80_cycles_left -= z80_cycles_index[xx];
            table[xx]();
        }
    } else {
        static_assert(Op > 0xFF, "every opcode has a case above");
    }
}
