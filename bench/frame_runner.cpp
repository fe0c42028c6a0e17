// The frame runner: emulated frames per second of a cartridge (the demo by
// default) with sound on, once with every frame drawn and once with drawing
// off, as the game loop runs them (each frame's samples mixed into stereo).
//
//   frame_runner [CART] [--frames N]      time N frames each way (default 3000)
//   frame_runner [CART] --callgrind N     under callgrind: one statistics dump
//                                         per way ("drawn", "skipped") of N frames
//   frame_runner [CART] --drawn N         run N frames past the start-up, every
//   frame_runner [CART] --skipped N       one drawn or none, and nothing else: an
//                                         instruction counter outside takes
//                                         count(2N) - count(N) for N frames
//   frame_runner [CART] --hash N          N frames from power-on, every one drawn:
//                                         FNV-1a of all the pictures, of all the
//                                         sound mixed and of the work RAM at the
//                                         end, to compare two builds
//   --fm 1|2                              with FM core A or B: nine channels are
//                                         keyed through the FM ports at the start
//   --rate HZ                             the sample rate (default 44100)
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The callgrind markers come with valgrind (scripts/setup installs it); a
// build without its header still times frames.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
constexpr bool CALLGRIND_MARKERS = true;
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
constexpr bool CALLGRIND_MARKERS = false;
#endif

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

static uint64_t fnv1a(uint64_t hash, const uint8_t* bytes, int count) {
    for (int i = 0; i < count; i++) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// Every frame's picture hash and every sample, little-endian, folded into
// FNV-1a hashes, and the work RAM at the end (where the test cartridges leave
// their results): the same on every machine whose build is right.
static void print_hashes(int frames) {
    uint64_t pictures = 0xcbf29ce484222325ull, sound = pictures;
    for (int i = 0; i < frames; i++) {
        machine_run_frame(0);
        uint64_t picture = headless_frame_hash();
        uint8_t bytes[8];
        for (int b = 0; b < 8; b++) bytes[b] = uint8_t(picture >> 8 * b);
        pictures = fnv1a(pictures, bytes, 8);
        audio_mix_stereo(mixed, audio.samples_per_frame);
        for (int s = 0; s < 2 * audio.samples_per_frame; s++) {
            uint8_t sample[2] = {uint8_t(mixed[s]), uint8_t(uint16_t(mixed[s]) >> 8)};
            sound = fnv1a(sound, sample, 2);
        }
    }
    uint64_t ram = fnv1a(0xcbf29ce484222325ull, machine.work_ram, MACHINE_WORK_RAM_BYTES);
    std::printf("pictures %016" PRIx64 " sound %016" PRIx64 " ram %016" PRIx64 "\n", pictures, sound, ram);
}

enum Mode { TIMED, CALLGRIND, DRAWN, SKIPPED, HASH };

int main(int argc, char** argv) {
    const char* cart = TOLVERN_TESTROM_DIR "/demo.sms";
    int frames = 3000;
    Mode mode = TIMED;
    HeadlessGame game;
    static const struct { const char* option; Mode mode; } frame_options[] = {
        {"--frames", TIMED}, {"--callgrind", CALLGRIND}, {"--drawn", DRAWN}, {"--skipped", SKIPPED}, {"--hash", HASH},
    };
    for (int i = 1; i < argc; i++) {
        bool has_value = i + 1 < argc, taken = false;
        for (const auto& option : frame_options) {
            if (has_value && std::strcmp(argv[i], option.option) == 0) {
                mode = option.mode;
                frames = std::atoi(argv[++i]);
                taken = true;
            }
        }
        if (taken) continue;
        if (std::strcmp(argv[i], "--fm") == 0 && has_value) {
            game.fm_chip = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--rate") == 0 && has_value) {
            game.sample_rate = std::atoi(argv[++i]);
        } else {
            cart = argv[i];
        }
    }
    if (frames < 1 || game.fm_chip < 0 || game.fm_chip > 2 || !headless_start(cart, game)) {
        std::fprintf(stderr,
                     "usage: frame_runner [CART] [--frames N | --callgrind N | --drawn N | --skipped N | --hash N]"
                     " [--fm 1|2] [--rate HZ]\n");
        return 1;
    }
    if (game.fm_chip) key_nine_fm_channels();
    if (mode == HASH) {
        print_hashes(frames);
        return 0;
    }
    run_frames(60, 0);  // past the cartridge's start-up
    switch (mode) {
    case DRAWN:
    case SKIPPED:
        run_frames(frames, mode == SKIPPED);
        return 0;
    case CALLGRIND:
        if (!CALLGRIND_MARKERS) {
            std::fprintf(stderr, "frame_runner: built without valgrind's callgrind.h, so --callgrind cannot count "
                                 "(install valgrind, as scripts/setup does, and build again)\n");
            return 1;
        }
        CALLGRIND_ZERO_STATS;
        run_frames(frames, 0);
        CALLGRIND_DUMP_STATS_AT("drawn");
        run_frames(frames, 1);
        CALLGRIND_DUMP_STATS_AT("skipped");
        std::printf("%d frames each way\n", frames);
        return 0;
    default:
        break;
    }
    double drawn = frames_per_second(frames, 0);
    double skipped = frames_per_second(frames, 1);
    std::printf("%s, %d frames, sound on at %d Hz, FM %s\n", cart, frames, audio.sample_rate,
                game.fm_chip == 1 ? "core A" : game.fm_chip == 2 ? "core B" : "off");
    std::printf("  drawn:   %8.0f frames/s (%.3f ms per frame)\n", drawn, 1000.0 / drawn);
    std::printf("  skipped: %8.0f frames/s (%.3f ms per frame)\n", skipped, 1000.0 / skipped);
    return 0;
}
