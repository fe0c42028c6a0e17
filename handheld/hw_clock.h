// The SoC's clock generator: CPU PLL, clock dividers and the second core's
// run control. All but clock_save_registers work on the window that
// clock_save_registers saw.
#pragma once

#include <cstdint>

struct ClockSavedRegs {
    uint16_t reg_904;
    uint16_t reg_91c;
    uint16_t pll;  // register 0x912, the PLL value in use
    uint16_t reg_3b40;
    uint16_t reg_3b42;
    uint16_t reg_3b48;
    uint16_t reg_924;
};
extern ClockSavedRegs clock_saved_regs;

void clock_save_registers();
void clock_restore_registers();
void clock_set_divider_924(int v);
void clock_set_fclk(int mhz);
void clock_set_920_divider(int v);
void clock_set_dclk_divider(int v);
void clock_stop_coprocessor();
void clock_wait_vsync();
