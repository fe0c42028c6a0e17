// Chip lifecycle and port interface (placeholder entry points).
#include "sound/fm_b/fm_b.h"

FmBChip* fm_b_chips[FM_B_MAX_CHIPS];
int fm_b_chip_count;
int fm_b_table_users;
FmBChip* fm_b_last_chip;
int32_t fm_b_level_table[FM_B_LEVEL_ENTRIES];
int32_t fm_b_sine_table[FM_B_SINE_ENTRIES];

int fm_b_init(int, int, int) { return -1; }
void fm_b_shutdown() {}
void fm_b_reset(int) {}
void fm_b_write_port(int, int, int) {}
void fm_b_write_register(FmBChip*, int, int) {}
void fm_b_load_instrument(FmBChip*, int, int, const uint8_t*) {}
void fm_b_render(int, int16_t* const*, int) {}
int fm_b_read(int, int a) { return (a & 1) ? 3 : 0; }
void fm_b_set_callback(int, FmBWriteHook, void*) {}
