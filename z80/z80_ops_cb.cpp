// CB xx: rotates and shifts, BIT, RES and SET on B, C, D, E, H, L, (HL) or A.
#include "z80/z80_bit_ops.h"

template <unsigned Op> static void z80_op_cb() {
    constexpr unsigned group = Op >> 6, y = (Op >> 3) & 7, r = Op & 7;
    if constexpr (r == 6) {
        uint32_t address = z80_regs.hl;
        uint8_t v = z80_read(address);
        if constexpr (group == 0)
            z80_write(address, z80_rotate_shift<y>(v));
        else if constexpr (group == 1)
            z80_bit_test<y>(v, z80_hi(z80_regs.wz));
        else
            z80_write(address, z80_res_set<group, y>(v));
    } else {
        uint8_t& reg = z80_reg8<r>();
        if constexpr (group == 0)
            reg = z80_rotate_shift<y>(reg);
        else if constexpr (group == 1)
            z80_bit_test<y>(reg, reg);
        else
            reg = z80_res_set<group, y>(reg);
    }
}

#define Z80_CB_ENTRY(n) &z80_op_cb<n>,
const Z80Handler z80_cb_handlers[256] = {Z80_EACH_BYTE(Z80_CB_ENTRY)};
#undef Z80_CB_ENTRY
