// The mixer: one frame of the four streams into interleaved 16-bit stereo, as
// the game loop mixes every frame into its ring slot, with the FM streams on
// (their average added to both PSG streams) and off.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/machine.h"
#include "sound/audio.h"

// The mixer runs without the console around it: the machine record it reads
// at start, and the sound thread's release, which has no thread to release.
MachineState machine;
void hw_sound_pause(int) {}

namespace {

void start_audio(int rate, int fm) {
    audio_shutdown();
    machine.display = DISPLAY_NTSC;
    machine.fm_setting = static_cast<uint8_t>(fm);
    audio.fps = 60;
    audio.sample_rate = rate;
    audio.psg_clock = audio.fm_clock = 3579545;
    audio.fm_core = fm;
    audio_init();
    // Loud streams, so that sums near the 16-bit limits take the saturating path too.
    for (int s = 0; s < AUDIO_STREAMS; s++)
        for (int i = 0; i < audio.samples_per_frame; i++)
            audio.streams[s][i] = static_cast<int16_t>((i * 7919 + s * 104729) % 65536 - 32768);
}

void BM_MixStereo(benchmark::State& state) {
    start_audio(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<int16_t> out(2 * audio.samples_per_frame);
    for (auto _ : state) {
        audio_mix_stereo(out.data(), audio.samples_per_frame);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * audio.samples_per_frame);
}
BENCHMARK(BM_MixStereo)->ArgNames({"rate", "fm"})->Args({22050, 0})->Args({44100, 0})->Args({44100, 2});

} // namespace

BENCHMARK_MAIN();
