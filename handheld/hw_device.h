// Start-up and shut-down of the handheld's hardware, the CPU clock and the
// memory timings.
#pragma once

#include <cstdint>

// Slots of hw_fds; 0 in a slot means the device is not open.
enum HwFdSlot {
    HW_FD_FB0 = 0,   // "/dev/fb0", opened by hw_init
    HW_FD_FB1 = 1,   // "/dev/fb1", opened by hw_init
    HW_FD_MEM = 2,   // "/dev/mem", opened by hw_init
    HW_FD_DSP = 3,   // "/dev/dsp", opened by hw_sound_open
    HW_FD_MIXER = 4, // "/dev/mixer", opened by hw_init
    HW_FD_SLOTS = 8,
};
extern int hw_fds[HW_FD_SLOTS];

// 1 until the first hw_init has finished.
extern int hw_first_init;

// Timer counts per tick (7372800 / ticks_per_second of the first hw_init).
extern int hw_timer_unit;

// Takes the hardware over: opens the devices, maps the register window and
// the display memory, saves the registers it changes and sets up the display
// at `bpp` (8 or 16). `rate`, `bits` and `stereo` reach only a sound device
// that is already open; `fps` is not used. A device that cannot be opened,
// queried or mapped is reported once on stderr; without every mapping the
// first call ends the process, a later call keeps the earlier mappings and
// returns -1. Returns 0 when the hardware is ready.
int hw_init(int ticks_per_second, int bpp, int rate, int bits, int stereo, int fps,
            int solid_font);

// Hands the hardware back (registered with atexit by the first hw_init):
// clock, display, memory timings and saved registers restored, sound thread
// ended, mappings and devices released, then the handheld's menu program
// replaces the process. Returns only when that program cannot be started.
void hw_shutdown();

// CPU clock in MHz, with the dividers that go with it.
void hw_set_cpu_speed(int mhz);

// Faster memory timings; the first call saves the timings found.
void hw_ram_timing_tweak();
// Writes the saved timings back, saved or not.
void hw_ram_timing_restore();

struct HwRamTiming {
    uint16_t reg_3802;
    uint16_t reg_3804;
    uint16_t reg_3808;
    int saved;
};
extern HwRamTiming hw_ram_timing_saved;
