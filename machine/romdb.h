// The built-in title database: facts about published cartridge images, keyed
// by the CRC-32 of the image without a copier header.
#pragma once

#include <cstdint>

struct RomDbEntry {
    uint32_t crc;
    int fm;            // 1: the game uses the FM sound unit
    int sms_mode;      // 1: a Game Gear image that runs as a Master System
    const char* title; // display name and save-file stem; "" when unknown
};

extern const RomDbEntry rom_db[];
extern const int rom_db_count;

// Index of the first entry with that CRC, or -1.
int romdb_find(uint32_t crc);
// The entry's fields; an index outside the table gives "" and 0.
const char* romdb_title(int index);
int romdb_fm(int index);
int romdb_sms_mode(int index);
