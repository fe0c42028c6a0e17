// FM core B samples per second with all nine channels keyed (sustained
// instruments with vibrato and tremolo, so every operator stays audible), and
// in rhythm mode with every drum keyed; rendered a few samples at the end of
// every scanline, and as whole frames, as the audio step renders a frame whose
// writes come first.
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/fm_b/fm_b.h"

namespace {

void write(int reg, int value) {
    fm_b_write_port(0, 0, reg);
    fm_b_write_port(0, 1, value);
}

void start_song(int rate, bool rhythm) {
    fm_b_shutdown();
    fm_b_init(1, 3579545, rate);
    fm_b_reset(0);
    const int instruments[9] = {1, 4, 5, 6, 7, 8, 9, 10, 12};
    const int fnums[9] = {172, 193, 217, 230, 258, 290, 325, 345, 386};
    for (int c = 0; c < 9; c++) {
        write(0x10 + c, fnums[c] & 0xFF);
        write(0x30 + c, instruments[c] << 4);
        write(0x20 + c, 0x10 | (3 + c % 3) << 1 | fnums[c] >> 8);
    }
    if (rhythm) write(0x0E, 0x3F);
}

// Drums are percussive: strike them again every frame so they keep sounding.
void strike_drums(bool rhythm) {
    if (!rhythm) return;
    write(0x0E, 0x20);
    write(0x0E, 0x3F);
}

void run_frames(benchmark::State& state, bool rhythm, int lines = 262) {
    const int rate = (int)state.range(0);
    const int per_frame = rate / 60;
    std::vector<int16_t> melody(per_frame), drums(per_frame);
    start_song(rate, rhythm);
    for (auto _ : state) {
        strike_drums(rhythm);
        int done = 0;
        for (int line = 1; line <= lines; line++) {
            const int end = line == lines ? per_frame : line * per_frame / lines;
            int16_t* pair[2] = {melody.data() + done, drums.data() + done};
            fm_b_render(0, pair, end - done);
            done = end;
        }
        benchmark::DoNotOptimize(melody.data());
        benchmark::DoNotOptimize(drums.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * per_frame);
    fm_b_shutdown();
}

void BM_FmBNineChannelsPerLine(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(BM_FmBNineChannelsPerLine)->Arg(22050)->Arg(44100);

void BM_FmBRhythmPerLine(benchmark::State& state) { run_frames(state, true); }
BENCHMARK(BM_FmBRhythmPerLine)->Arg(22050)->Arg(44100);

void BM_FmBNineChannelsWholeFrame(benchmark::State& state) {
    const int rate = (int)state.range(0);
    const int per_frame = rate / 60;
    std::vector<int16_t> melody(per_frame), drums(per_frame);
    start_song(rate, false);
    for (auto _ : state) {
        int16_t* pair[2] = {melody.data(), drums.data()};
        fm_b_render(0, pair, per_frame);
        benchmark::DoNotOptimize(melody.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * per_frame);
    fm_b_shutdown();
}
BENCHMARK(BM_FmBNineChannelsWholeFrame)->Arg(22050)->Arg(44100);

void BM_FmBRhythmWholeFrame(benchmark::State& state) { run_frames(state, true, 1); }
BENCHMARK(BM_FmBRhythmWholeFrame)->Arg(22050)->Arg(44100);

} // namespace

BENCHMARK_MAIN();
