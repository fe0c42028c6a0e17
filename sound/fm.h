// The FM chip as the rest of the system sees it: one set of operations that
// reach whichever FM core audio.fm_core chooses, and the mirror of every byte
// the game wrote to the chip, which save states store instead of a core's
// internal state and which is replayed into the running core on a load.
#pragma once

#include <cstdint>

// Save states store it as these 68 bytes.
struct FmRegisterFile {
    uint8_t address_latch; // last byte written to the address port
    uint8_t regs[64];      // last data byte written to registers 0x00-0x3F
    uint8_t spare[3];      // carried through saves and loads unchanged
};
static_assert(sizeof(FmRegisterFile) == 68, "FmRegisterFile is a save-state block");

extern FmRegisterFile fm_regs;

// Core life cycle, on audio.fm_core; a core that was not built, or whose chip
// could not be created, is never reached.
void fm_start();
void fm_stop();
void fm_reset();
// Writes count samples to pair[0] (melodic channels) and pair[1] (rhythm voices).
void fm_render(int16_t* const pair[2], int count);

// One port write: is_data 0 to the address port, 1 to the data port.
void fm_write(int is_data, int value);
void fm_write_register(int reg, int value);

void fm_regs_save(void* block);
int fm_regs_size();
void* fm_regs_ptr();
// Copies a 68-byte block over the mirror and, while audio runs with FM on,
// replays it into the running core.
void fm_regs_restore(const void* block);
