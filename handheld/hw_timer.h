// Milliseconds on the SoC's free-running timer (32-bit register 0xA00,
// 7,372,800 counts a second, wrapping at 2^32).
#pragma once

#include <cstdint>

constexpr uint32_t HW_TIMER_HZ = 7372800;

// Busy-waits n ticks (milliseconds with the 1000 ticks a second of main).
unsigned hw_delay_ms(unsigned n);
// Ticks since the counter last wrapped; take differences as unsigned values.
uint32_t hw_ticks_ms();
