// Inside the hardware layer: the register window, the physical memory map and
// the failure reports shared by its units.
#pragma once

#include <cstdint>

#include "handheld/hw_platform.h"

// Base of the 64 KB register window at physical 0xC0000000, mapped by
// hw_init; registers are read and written by byte offset through the
// platform table, as 16-bit registers or 32-bit words.
extern volatile void* hw_regs;

constexpr uint32_t HW_REGS_PHYS = 0xC0000000;
constexpr uint32_t HW_REGS_BYTES = 0x10000;
constexpr uint32_t HW_COPROCESSOR_PHYS = 0x3000000;
constexpr uint32_t HW_COPROCESSOR_BYTES = 0xDA4000;
constexpr uint32_t HW_CURSOR_PHYS = 0x3DA4000;
constexpr uint32_t HW_CURSOR_BYTES = 0x4000;
constexpr uint32_t HW_YUV_PHYS = 0x3DA8000;
constexpr uint32_t HW_FB_BYTES = 0x25800;  // 153,600: one frame-buffer device

// The cursor image memory and its physical address, for the cursor address
// registers.
extern uint8_t* hw_cursor_mem;
extern uint32_t hw_cursor_phys;

inline uint16_t hw_reg_read(uint32_t offset) {
    return hw_platform->reg_read16(hw_regs, offset);
}
inline void hw_reg_write(uint32_t offset, uint16_t value) {
    hw_platform->reg_write16(hw_regs, offset, value);
}
inline uint32_t hw_reg_read32(uint32_t offset) {
    return hw_platform->reg_read32(hw_regs, offset);
}
inline void hw_reg_write32(uint32_t offset, uint32_t value) {
    hw_platform->reg_write32(hw_regs, offset, value);
}
inline void hw_reg_set_bits(uint32_t offset, uint16_t mask) {
    hw_reg_write(offset, hw_reg_read(offset) | mask);
}
inline void hw_reg_clear_bits(uint32_t offset, uint16_t mask) {
    hw_reg_write(offset, hw_reg_read(offset) & ~mask);
}

// Reports on stderr that `call` failed on `device`, once per device and
// process; errno says why.
void hw_report_failure(const char* device, const char* call);
