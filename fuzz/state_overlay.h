// The state_deep harness's input after its first byte: bytes laid over a
// state file's fields in this order, the small fields first, so that a short
// input reaches the registers and counters of every block.
#pragma once

#include <cstddef>

#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/state.h"
#include "machine/vdp.h"

struct StateRegion {
    size_t offset, size;
};

constexpr size_t STATE_VDP_SCALARS = STATE_OFFSET_VDP + VDP_VRAM_BYTES;
constexpr size_t STATE_MACHINE_SCALARS = STATE_OFFSET_MACHINE + MACHINE_WORK_RAM_BYTES;
constexpr StateRegion state_overlay_order[] = {
    {STATE_VDP_SCALARS, STATE_OFFSET_MACHINE - STATE_VDP_SCALARS},              // VDP after its VRAM
    {STATE_MACHINE_SCALARS, STATE_OFFSET_BANKS - STATE_MACHINE_SCALARS},        // machine after work RAM
    {STATE_OFFSET_BANKS, STATE_OFFSET_SAVE_RAM - STATE_OFFSET_BANKS},          // bank registers
    {STATE_OFFSET_CPU, STATE_FILE_BYTES - STATE_OFFSET_CPU},                   // CPU, FM, PSG
    {STATE_OFFSET_VDP, VDP_VRAM_BYTES},
    {STATE_OFFSET_MACHINE, MACHINE_WORK_RAM_BYTES},
    {STATE_OFFSET_SAVE_RAM, CART_SAVE_RAM_BYTES},
};
// The small fields, ahead of VRAM.
constexpr size_t STATE_OVERLAY_SMALL_BYTES = (STATE_OFFSET_MACHINE - STATE_VDP_SCALARS) +
                                             (STATE_OFFSET_BANKS - STATE_MACHINE_SCALARS) +
                                             (STATE_OFFSET_SAVE_RAM - STATE_OFFSET_BANKS) +
                                             (STATE_FILE_BYTES - STATE_OFFSET_CPU);
