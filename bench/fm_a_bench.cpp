// FM core A samples per second: all nine melodic channels sounding, and six
// melodic channels with the five rhythm voices, rendered a few samples at the
// end of every scanline of an NTSC frame, and as the audio step renders a
// frame whose writes come first: in one stretch.
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/fm_a/fm_a.h"

namespace {

// Built-in instruments whose carriers hold their note.
const int kSustained[9] = {1, 4, 5, 6, 7, 8, 9, 10, 12};
const int kFnums[9] = {172, 193, 217, 230, 258, 290, 325, 345, 387};

FmAChip* start_chip(int rate) {
    fm_a_build_tables(3579545, rate);
    FmAChip* chip = fm_a_create();
    fm_a_reset(chip);
    fm_a_load_patch_set(chip, 0);
    return chip;
}

// Keys the melodic channels (off, then on again, so every frame plays an
// attack) and, in rhythm mode, all five drums.
void key_frame(FmAChip* chip, bool rhythm) {
    int channels = rhythm ? 6 : 9;
    for (int c = 0; c < channels; c++) {
        int block_key = 0x10 | (4 << 1) | (kFnums[c] >> 8);
        fm_a_write_register(chip, 0x20 + c, block_key & ~0x10);
        fm_a_write_register(chip, 0x20 + c, block_key);
    }
    if (rhythm) {
        fm_a_write_register(chip, 0x0E, 0x20);
        fm_a_write_register(chip, 0x0E, 0x3F);
    }
}

void setup_song(FmAChip* chip, bool rhythm) {
    for (int c = 0; c < 9; c++) {
        fm_a_write_register(chip, 0x30 + c, kSustained[c] << 4);
        fm_a_write_register(chip, 0x10 + c, kFnums[c] & 0xFF);
    }
    if (rhythm) {
        const int drums[][2] = {{0x16, 0x20}, {0x26, 0x05}, {0x17, 0x50}, {0x27, 0x05},
                                {0x18, 0xC0}, {0x28, 0x01}, {0x36, 0x00}, {0x37, 0x00},
                                {0x38, 0x00}};
        for (const auto& d : drums) fm_a_write_register(chip, d[0], d[1]);
    }
}

void run_frames(benchmark::State& state, bool rhythm, int lines = 262) {
    const int rate = static_cast<int>(state.range(0));
    const int per_frame = rate / 60;
    std::vector<int16_t> melodic(per_frame), drums(per_frame);
    FmAChip* chip = start_chip(rate);
    setup_song(chip, rhythm);
    for (auto _ : state) {
        key_frame(chip, rhythm);
        int done = 0;
        for (int line = 1; line <= lines; line++) {
            int end = line == lines ? per_frame : line * per_frame / lines;
            int16_t* const pair[2] = {melodic.data() + done, drums.data() + done};
            fm_a_render(chip, pair, end - done);
            done = end;
        }
        benchmark::DoNotOptimize(melodic.data());
        benchmark::DoNotOptimize(drums.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * per_frame);
    fm_a_destroy(chip);
}

void BM_FmANineChannels(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(BM_FmANineChannels)->Arg(22050)->Arg(44100);

void BM_FmARhythm(benchmark::State& state) { run_frames(state, true); }
BENCHMARK(BM_FmARhythm)->Arg(22050)->Arg(44100);

void BM_FmANineChannelsWholeFrame(benchmark::State& state) { run_frames(state, false, 1); }
BENCHMARK(BM_FmANineChannelsWholeFrame)->Arg(22050)->Arg(44100);

void BM_FmARhythmWholeFrame(benchmark::State& state) { run_frames(state, true, 1); }
BENCHMARK(BM_FmARhythmWholeFrame)->Arg(22050)->Arg(44100);

} // namespace

BENCHMARK_MAIN();
