// The FM glue's table of cores: what each FM core does for the glue's
// operations. A core's entry exists only when that core is built.
#pragma once

#include <cstdint>

struct FmCore {
    // Creates and resets the chip; false when it could not be created.
    bool (*start)(int clock, int rate);
    void (*stop)();
    void (*reset)();
    void (*render)(int16_t* const pair[2], int count);
    void (*write_port)(int is_data, int value);
};

// Indexed by FM code (FM_OFF, FM_CORE_A, FM_CORE_B); null where no core runs.
extern const FmCore* fm_cores[3];

extern const FmCore fm_core_a;
extern const FmCore fm_core_b;

// Core A's one chip while core A runs, else null.
struct FmAChip;
extern FmAChip* fm_a_chip;
