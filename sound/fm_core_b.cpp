// FM core B behind the glue: the core keeps its chips itself; the glue uses chip 0.
#include "sound/fm_core.h"
#include "sound/fm_b/fm_b.h"

static bool core_b_start(int clock, int rate) {
    if (fm_b_init(1, clock, rate) != 0) return false;
    fm_b_reset(0);
    return true;
}

static void core_b_stop() {
    fm_b_shutdown();
}

static void core_b_reset() {
    fm_b_reset(0);
}

static void core_b_render(int16_t* const pair[2], int count) {
    fm_b_render(0, pair, count);
}

static void core_b_write_port(int is_data, int value) {
    fm_b_write_port(0, is_data, value);
}

const FmCore fm_core_b = {core_b_start, core_b_stop, core_b_reset, core_b_render,
                          core_b_write_port};
