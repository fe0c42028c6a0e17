// PSG samples per second: three tones and white noise, rendered a few samples
// at the end of every scanline (as for a game that writes the chip on every
// line) and as whole frames (the audio step renders the stretches between
// writes).
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/psg.h"

namespace {

void start_song(int rate) {
    psg_init(0, 3579545, rate);
    const int bytes[] = {0x8E, 0x0F, 0x90, 0xA5, 0x1A, 0xB2, 0xC9, 0x03, 0xD4, 0xE4, 0xF1};
    for (int b : bytes)
        psg_write(0, b);
    psg_set_stereo(0, 0xDB);
}

// One frame of samples per iteration, split over the lines of an NTSC frame.
void BM_PsgPerLine(benchmark::State& state) {
    const int rate = (int)state.range(0);
    const int per_frame = rate / 60, lines = 262;
    std::vector<int16_t> left(per_frame), right(per_frame);
    start_song(rate);
    for (auto _ : state) {
        int done = 0;
        for (int line = 1; line <= lines; line++) {
            int end = line == lines ? per_frame : line * per_frame / lines;
            int16_t* pair[2] = {left.data() + done, right.data() + done};
            psg_render(0, pair, end - done);
            done = end;
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * per_frame);
}
BENCHMARK(BM_PsgPerLine)->Arg(22050)->Arg(44100);

void BM_PsgWholeFrame(benchmark::State& state) {
    const int rate = (int)state.range(0);
    const int per_frame = rate / 60;
    std::vector<int16_t> left(per_frame), right(per_frame);
    start_song(rate);
    for (auto _ : state) {
        int16_t* pair[2] = {left.data(), right.data()};
        psg_render(0, pair, per_frame);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * per_frame);
}
BENCHMARK(BM_PsgWholeFrame)->Arg(22050)->Arg(44100);

} // namespace

BENCHMARK_MAIN();
