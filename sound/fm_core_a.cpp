// FM core A behind the glue: one chip, created at every start.
#include "sound/fm_core.h"
#include "sound/fm_a/fm_a.h"

FmAChip* fm_a_chip = nullptr;

static bool core_a_start(int clock, int rate) {
    // Creation copies the built-in instruments, so the tables come first.
    fm_a_build_tables(clock, rate);
    fm_a_chip = fm_a_create();
    if (!fm_a_chip) return false;
    fm_a_reset(fm_a_chip);
    fm_a_load_patch_set(fm_a_chip, 0);
    return true;
}

static void core_a_stop() {
    if (fm_a_chip) {
        fm_a_destroy(fm_a_chip);
        fm_a_chip = nullptr;
    }
    fm_a_release_tables();
}

static void core_a_reset() {
    fm_a_reset(fm_a_chip);
    fm_a_load_patch_set(fm_a_chip, 0);
}

static void core_a_render(int16_t* const pair[2], int count) {
    fm_a_render(fm_a_chip, pair, count);
}

static void core_a_write_port(int is_data, int value) {
    fm_a_write_port(fm_a_chip, is_data, value);
}

const FmCore fm_core_a = {core_a_start, core_a_stop, core_a_reset, core_a_render,
                          core_a_write_port};
