// One renderer line: the demo cartridge's picture (scrolled background, eight
// sprites) drawn line by line, with and without a tile cache refresh.
#include <benchmark/benchmark.h>

#include "machine/vdp.h"
#include "machine/video.h"
#include "tests/tools/headless_machine.h"

static bool start_demo() {
    static const bool started = [] {
        if (!headless_start(TOLVERN_TESTROM_DIR "/demo.sms")) return false;
        headless_run_frames(100);  // the picture fully built
        return true;
    }();
    return started;
}

static void BM_DrawLine(benchmark::State& state) {
    if (!start_demo()) {
        state.SkipWithError("demo cartridge not found");
        return;
    }
    int line = 0;
    for (auto _ : state) {
        video_draw_line(line);
        line = line == 191 ? 0 : line + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawLine);

// The same with every tile marked dirty before each line, as after a state load.
static void BM_DrawLineAfterFullRefresh(benchmark::State& state) {
    if (!start_demo()) {
        state.SkipWithError("demo cartridge not found");
        return;
    }
    int line = 0;
    for (auto _ : state) {
        for (int tile = 0; tile < VIDEO_TILE_COUNT; tile++) {
            tile_dirty_list[tile] = uint16_t(tile);
            tile_dirty_rows[tile] = 0xFF;
        }
        tile_dirty_count = VIDEO_TILE_COUNT;
        video_draw_line(line);
        line = line == 191 ? 0 : line + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawLineAfterFullRefresh);

BENCHMARK_MAIN();
