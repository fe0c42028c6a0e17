// Ticks and delays on the SoC's free-running 7.3728 MHz counter.
#include "handheld/hw_timer.h"

#include "handheld/hw_device.h"
#include "handheld/hw_regs.h"

int hw_timer_unit;

// Unsigned differences, so a wrap of the counter during the wait does not
// lengthen it.
unsigned hw_delay_ms(unsigned n) {
    const uint32_t start = hw_reg_read32(0xA00);
    const uint32_t counts = n * static_cast<uint32_t>(hw_timer_unit);
    while (hw_reg_read32(0xA00) - start < counts) {
    }
    return n;
}

uint32_t hw_ticks_ms() { return hw_reg_read32(0xA00) / static_cast<uint32_t>(hw_timer_unit); }
