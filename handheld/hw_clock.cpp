// The clock generator of the SoC: the CPU PLL (set through register 0x910,
// read back from 0x912), the dividers in 0x91C and 0x924, and the second
// core's run control in 0x3B40-0x3B48 and bit 0 of 0x904.
#include "handheld/hw_clock.h"

#include "handheld/hw_platform.h"
#include "handheld/hw_regs.h"

ClockSavedRegs clock_saved_regs;

// The window seen by the last clock_save_registers.
static volatile void* clock_regs;

static uint16_t clock_read(uint32_t offset) {
    return hw_platform->reg_read16(clock_regs, offset);
}
static void clock_write(uint32_t offset, uint16_t value) {
    hw_platform->reg_write16(clock_regs, offset, value);
}

void clock_save_registers() {
    clock_regs = hw_regs;
    clock_saved_regs.reg_91c = clock_read(0x91C);
    clock_saved_regs.pll = clock_read(0x912);
    clock_saved_regs.reg_904 = clock_read(0x904);
    clock_saved_regs.reg_3b40 = clock_read(0x3B40);
    clock_saved_regs.reg_3b42 = clock_read(0x3B42);
    clock_saved_regs.reg_3b48 = clock_read(0x3B48);
    clock_saved_regs.reg_924 = clock_read(0x924);
}

void clock_restore_registers() {
    clock_write(0x91C, clock_saved_regs.reg_91c);
    clock_write(0x910, clock_saved_regs.pll);
    clock_write(0x3B40, clock_saved_regs.reg_3b40);
    clock_write(0x3B42, clock_saved_regs.reg_3b42);
    clock_write(0x3B48, clock_saved_regs.reg_3b48);
    clock_write(0x904, clock_saved_regs.reg_904);
    clock_write(0x924, clock_saved_regs.reg_924);
}

void clock_set_divider_924(int v) {
    uint16_t low = clock_read(0x924) & 0xFF;
    clock_write(0x924, static_cast<uint16_t>((((v & 0x3F) | 0x40) << 8) | low));
}

// The PLL multiplies the 7.3728 MHz crystal: p = mhz * 3e6 / 7372800.
void clock_set_fclk(int mhz) {
    uint32_t p = static_cast<uint32_t>(mhz) * 3000000u / 7372800u;
    clock_write(0x910, static_cast<uint16_t>((((p - 8) & 0xFF) << 8) | 4));
}

void clock_set_920_divider(int v) {
    clock_write(0x91C, static_cast<uint16_t>((clock_read(0x91C) & ~3) | (v & 7)));
}

void clock_set_dclk_divider(int v) {
    clock_write(0x91C, static_cast<uint16_t>((clock_read(0x91C) & ~(7 << 6)) | ((v & 7) << 6)));
}

void clock_stop_coprocessor() {
    clock_write(0x3B42, 0);
    clock_write(0x3B46, 0xFFFF);
    clock_write(0x3B48, clock_read(0x3B48) | 0x80);
    clock_write(0x904, clock_read(0x904) & ~1);
}

void clock_wait_vsync() {
    clock_write(0x2846, static_cast<uint16_t>((clock_read(0x2846) | 0x20) & ~2));
    while (!(clock_read(0x2846) & 2)) {
    }
}
