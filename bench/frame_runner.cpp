// The frame runner: emulated frames per second of a cartridge (the demo by
// default) with sound on, once with every frame drawn and once with drawing
// off, as the game loop runs them (each frame's samples mixed into stereo).
//
//   frame_runner [CART] [--frames N]      time N frames each way (default 3000)
//   frame_runner [CART] --callgrind N     under callgrind: one statistics dump
//                                         per way ("drawn", "skipped") of N frames
//   --fm 1|2                              with FM core A or B: nine channels are
//                                         keyed through the FM ports at the start
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <valgrind/callgrind.h>

#include "machine/machine.h"
#include "sound/audio.h"
#include "tests/tools/headless_machine.h"

static int16_t mixed[2 * 48000 / 50];

// Nine melodic channels playing, as a game's music keeps them: an instrument
// and volume, an F-number spread over two octaves, key on with sustain.
static void key_nine_fm_channels() {
    auto write = [](int reg, int value) {
        fm_port_write(0, reg);
        fm_port_write(1, value);
    };
    for (int channel = 0; channel < 9; channel++) {
        int fnum = 170 + 40 * channel;
        write(0x30 + channel, (1 + channel) << 4 | 2);  // instrument, volume
        write(0x10 + channel, fnum & 0xFF);
        write(0x20 + channel, 0x30 | 4 << 1 | fnum >> 8);  // sustain, key on, block 4
    }
}

static void run_frames(int frames, int skip_render) {
    for (int i = 0; i < frames; i++) {
        machine_run_frame(skip_render);
        audio_mix_stereo(mixed, audio.samples_per_frame);
    }
}

static double frames_per_second(int frames, int skip_render) {
    auto start = std::chrono::steady_clock::now();
    run_frames(frames, skip_render);
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return frames / seconds.count();
}

int main(int argc, char** argv) {
    const char* cart = TOLVERN_TESTROM_DIR "/demo.sms";
    int frames = 3000;
    bool callgrind = false;
    HeadlessGame game;
    for (int i = 1; i < argc; i++) {
        if ((std::strcmp(argv[i], "--frames") == 0 || std::strcmp(argv[i], "--callgrind") == 0) && i + 1 < argc) {
            callgrind = std::strcmp(argv[i], "--callgrind") == 0;
            frames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--fm") == 0 && i + 1 < argc) {
            game.fm_chip = std::atoi(argv[++i]);
        } else {
            cart = argv[i];
        }
    }
    if (frames < 1 || game.fm_chip < 0 || game.fm_chip > 2 || !headless_start(cart, game)) {
        std::fprintf(stderr, "usage: frame_runner [CART] [--frames N | --callgrind N] [--fm 1|2]\n");
        return 1;
    }
    if (game.fm_chip) key_nine_fm_channels();
    run_frames(60, 0);  // past the cartridge's start-up
    if (callgrind) {
        CALLGRIND_ZERO_STATS;
        run_frames(frames, 0);
        CALLGRIND_DUMP_STATS_AT("drawn");
        run_frames(frames, 1);
        CALLGRIND_DUMP_STATS_AT("skipped");
        std::printf("%d frames each way\n", frames);
        return 0;
    }
    double drawn = frames_per_second(frames, 0);
    double skipped = frames_per_second(frames, 1);
    std::printf("%s, %d frames, sound on at %d Hz, FM %s\n", cart, frames, audio.sample_rate,
                game.fm_chip == 1 ? "core A" : game.fm_chip == 2 ? "core B" : "off");
    std::printf("  drawn:   %8.0f frames/s (%.3f ms per frame)\n", drawn, 1000.0 / drawn);
    std::printf("  skipped: %8.0f frames/s (%.3f ms per frame)\n", skipped, 1000.0 / skipped);
    return 0;
}
