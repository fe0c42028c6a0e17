/*
 * A linear search maps a CRC to an index, and the getters accept its -1 for a missing game by
 * returning neutral values.
 */
#include "machine/romdb.h"

int romdb_find(uint32_t crc) {
    for (int i = 0; i < rom_db_count; i++) {
        if (rom_db[i].crc == crc) return i;
    }
    return -1;
}

static bool romdb_valid(int index) { return index >= 0 && index < rom_db_count; }

const char* romdb_title(int index) { return romdb_valid(index) ? rom_db[index].title : ""; }

int romdb_fm(int index) { return romdb_valid(index) ? rom_db[index].fm : 0; }

int romdb_sms_mode(int index) { return romdb_valid(index) ? rom_db[index].sms_mode : 0; }
