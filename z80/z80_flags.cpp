// Precomputed flags. An 8-bit addition or subtraction looks its flags up by
// carry-in, old accumulator and result; everything else by the result byte.
#include <new>

#include "z80/z80_internal.h"

uint8_t z80_flags_sz[256];
uint8_t z80_flags_sz_bit[256];
uint8_t z80_flags_szp[256];
uint8_t z80_flags_inc[256];
uint8_t z80_flags_dec[256];
uint8_t* z80_flags_add;
uint8_t* z80_flags_sub;

// S and Z of v plus copies of its bits 5 and 3.
static uint8_t sz(unsigned v) {
    return (v == 0 ? Z80_F_Z : v & Z80_F_S) | (v & Z80_F_YX);
}

static void fill_arith_tables() {
    for (unsigned o = 0; o < 256; o++) {
        for (unsigned n = 0; n < 256; n++) {
            for (unsigned c = 0; c < 2; c++) {
                unsigned index = c << 16 | o << 8 | n;
                // The operand that takes o to n with this carry-in.
                unsigned added = (n - o - c) & 0xFF;
                unsigned subtracted = (o - n - c) & 0xFF;

                uint8_t add = sz(n);
                if (c ? (n & 0x0F) <= (o & 0x0F) : (n & 0x0F) < (o & 0x0F)) add |= Z80_F_H;
                if (c ? n <= o : n < o) add |= Z80_F_C;
                if (((o ^ added) & 0x80) == 0 && ((o ^ n) & 0x80) != 0) add |= Z80_F_PV;
                z80_flags_add[index] = add;

                uint8_t sub = sz(n) | Z80_F_N;
                if (c ? (n & 0x0F) >= (o & 0x0F) : (n & 0x0F) > (o & 0x0F)) sub |= Z80_F_H;
                if (c ? n >= o : n > o) sub |= Z80_F_C;
                if (((o ^ subtracted) & 0x80) != 0 && ((o ^ n) & 0x80) != 0) sub |= Z80_F_PV;
                z80_flags_sub[index] = sub;
            }
        }
    }
}

static void fill_byte_tables() {
    for (unsigned v = 0; v < 256; v++) {
        z80_flags_sz[v] = sz(v);
        z80_flags_sz_bit[v] = (v == 0 ? Z80_F_Z | Z80_F_PV : v & Z80_F_S) | (v & Z80_F_YX);
        z80_flags_szp[v] = sz(v) | (std::popcount(v) % 2 == 0 ? Z80_F_PV : 0);
        z80_flags_inc[v] = sz(v) | (v == 0x80 ? Z80_F_PV : 0) | ((v & 0x0F) == 0 ? Z80_F_H : 0);
        z80_flags_dec[v] =
            sz(v) | Z80_F_N | (v == 0x7F ? Z80_F_PV : 0) | ((v & 0x0F) == 0x0F ? Z80_F_H : 0);
    }
}

bool z80_build_flag_tables() {
    bool allocated = false;
    if (!z80_flags_add) {
        z80_flags_add = new (std::nothrow) uint8_t[Z80_ARITH_TABLE_SIZE];
        if (!z80_flags_add) return false;
        allocated = true;
    }
    if (!z80_flags_sub) {
        z80_flags_sub = new (std::nothrow) uint8_t[Z80_ARITH_TABLE_SIZE];
        if (!z80_flags_sub) return false;
        allocated = true;
    }
    // A table allocated now may pair with one left unfilled by a failed call.
    if (allocated) fill_arith_tables();
    fill_byte_tables();
    return true;
}

void z80_release_flag_tables() {
    delete[] z80_flags_add;
    delete[] z80_flags_sub;
    z80_flags_add = nullptr;
    z80_flags_sub = nullptr;
}
