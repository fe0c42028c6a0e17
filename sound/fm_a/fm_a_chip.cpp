// Placeholder entry points; the core is filled in unit by unit.
#include "sound/fm_a/fm_a.h"

void fm_a_build_tables(int, int) {}
void fm_a_set_rate(int, int) {}
void fm_a_release_tables() {}
FmAChip* fm_a_create() { return nullptr; }
void fm_a_destroy(FmAChip*) {}
void fm_a_reset(FmAChip*) {}
void fm_a_load_patch_set(FmAChip*, int) {}
void fm_a_copy_patch(FmAChip*, int, const FmAPatch&) {}
void fm_a_unpack_patch(const uint8_t*, FmAPatch*) {}
uint32_t fm_a_set_mask(FmAChip*, uint32_t) { return 0; }
uint32_t fm_a_toggle_mask(FmAChip*, uint32_t) { return 0; }
void fm_a_write_port(FmAChip*, int, int) {}
void fm_a_write_port_alt(FmAChip*, int, int) {}
void fm_a_write_register(FmAChip*, int, int) {}
void fm_a_refresh(FmAChip*) {}
void fm_a_render(FmAChip*, int16_t* const streams[2], int count) {
    for (int i = 0; i < count; i++) streams[0][i] = streams[1][i] = 0;
}
int fm_a_sample(FmAChip*) { return 0; }
