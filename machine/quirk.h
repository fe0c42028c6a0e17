// Per-game corrections keyed by the image's CRC-32: the cartridge mapper, and
// the display and territory the game was made for.
#pragma once

#include <cstdint>

struct RomQuirk {
    uint32_t crc;
    int mapper;     // MAPPER_*
    int display;    // 0 NTSC, 1 PAL
    int territory;  // 0 domestic, 1 export
    const char* title;  // a label; the table ends at the first row without one
};

extern const RomQuirk rom_quirk_table[];
