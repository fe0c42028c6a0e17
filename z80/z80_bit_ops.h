// Rotates, shifts and bit tests shared by the CB and the DD CB / FD CB sets.
#pragma once

#include "z80/z80_internal.h"

// The rotate or shift of bits 5-3 (RLC, RRC, RL, RR, SLA, SRA, SLL, SRL);
// sets F from the result and the bit shifted out.
template <unsigned Kind> inline uint8_t z80_rotate_shift(uint8_t v) {
    unsigned carry_in = z80_f() & Z80_F_C;
    constexpr bool left = Kind % 2 == 0;
    unsigned carry_out = left ? v >> 7 : v & 1;
    // What enters the vacated bit: bit 0 for the left kinds, bit 7 for the right.
    unsigned fill;
    if constexpr (Kind == 0)
        fill = v >> 7; // RLC
    else if constexpr (Kind == 1)
        fill = v & 1; // RRC
    else if constexpr (Kind == 2 || Kind == 3)
        fill = carry_in; // RL, RR
    else if constexpr (Kind == 5)
        fill = v >> 7; // SRA keeps bit 7
    else if constexpr (Kind == 6)
        fill = 1; // SLL
    else
        fill = 0; // SLA, SRL
    uint8_t result = left ? (v << 1 | fill) : (v >> 1 | fill << 7);
    z80_f() = z80_flags_szp[result] | carry_out;
    return result;
}

// BIT n: Z and P/V for a clear bit, S for bit 7 set, H set, C kept; bits 5
// and 3 come from `yx_source`.
template <unsigned Bit> inline void z80_bit_test(uint8_t v, uint8_t yx_source) {
    z80_f() = (z80_f() & Z80_F_C) | (z80_flags_sz_bit[v & (1u << Bit)] & ~Z80_F_YX) |
              (yx_source & Z80_F_YX) | Z80_F_H;
}

// RES (group 2) and SET (group 3) of bit n.
template <unsigned Group, unsigned Bit> inline uint8_t z80_res_set(uint8_t v) {
    if constexpr (Group == 2)
        return v & ~(1u << Bit);
    else
        return v | (1u << Bit);
}
