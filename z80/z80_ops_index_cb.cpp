// DD CB d xx and FD CB d xx: the CB operations on the byte at IX+d or IY+d,
// whose address the dispatcher has left in z80_effective_address. Outside
// the BIT group, a register operand other than 6 also receives the result
// (H and L are the plain registers).
#include "z80/z80_bit_ops.h"

template <unsigned Op> static void z80_op_index_cb() {
    constexpr unsigned group = Op >> 6, y = (Op >> 3) & 7, r = Op & 7;
    uint32_t address = z80_effective_address;
    uint8_t v = z80_read(address);
    if constexpr (group == 1) {
        // Bits 5 and 3 from the high byte of the address, which is also W.
        z80_bit_test<y>(v, address >> 8);
    } else {
        uint8_t result;
        if constexpr (group == 0)
            result = z80_rotate_shift<y>(v);
        else
            result = z80_res_set<group, y>(v);
        if constexpr (r != 6) z80_reg8<r>() = result;
        z80_write(address, result);
    }
}

#define Z80_INDEX_CB_ENTRY(n) &z80_op_index_cb<n>,
const Z80Handler z80_index_cb_handlers[256] = {Z80_EACH_BYTE(Z80_INDEX_CB_ENTRY)};
#undef Z80_INDEX_CB_ENTRY
