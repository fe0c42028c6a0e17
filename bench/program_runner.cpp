// The whole program on the headless virtual handheld, frame by frame: the
// hardware layer taken over and a game started as `tolvern IMAGE` does it,
// then every frame emulated, presented (the host's display controller
// composes the LCD at the flip), the buttons read (the sound thread plays the
// frame before in step) and the sound mixed into the ring. Unlike the game
// loop it never looks at the ring position, so that no time goes into waiting
// for the sound thread: what is counted is the work of a frame.
//
//   program_runner [CART] [--frames N]     time N frames (default 3000)
//   program_runner [CART] --callgrind N    under callgrind: one statistics dump
//                                          ("program") of N frames
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <valgrind/callgrind.h>

#include "frontend/game.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/run_state.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "handheld/hw_device.h"
#include "handheld/hw_sound.h"
#include "machine/machine.h"
#include "machine/rom.h"
#include "sound/audio.h"

namespace fs = std::filesystem;

static void run_frames(int frames) {
    for (int i = 0; i < frames; i++) {
        machine_run_frame(0);
        present_frame();
        frames_drawn++;
        poll_input();
        const int slot = (sound_ring_pos.load(std::memory_order_relaxed) + SOUND_RING_SLOTS / 2) %
                         SOUND_RING_SLOTS;
        audio_mix_stereo(sound_ring[slot], audio.samples_per_frame);
    }
}

// A start directory with the folders the program expects; empty on failure.
static std::string make_start_dir() {
    std::string pattern = (fs::temp_directory_path() / "tolvern-benchXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    for (const char* sub : {"data", "saves", "marquees"})
        fs::create_directory(fs::path(pattern) / sub);
    return pattern;
}

int main(int argc, char** argv) {
    std::string cart = TOLVERN_TESTROM_DIR "/demo.sms";
    int frames = 3000;
    bool callgrind = false;
    for (int i = 1; i < argc; i++) {
        if ((std::strcmp(argv[i], "--frames") == 0 || std::strcmp(argv[i], "--callgrind") == 0) &&
            i + 1 < argc) {
            callgrind = std::strcmp(argv[i], "--callgrind") == 0;
            frames = std::atoi(argv[++i]);
        } else {
            cart = fs::absolute(argv[i]).string();
        }
    }
    const std::string dir = make_start_dir();
    if (frames < 1 || cart.size() >= sizeof rom_path || dir.empty() || chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "usage: program_runner [CART] [--frames N | --callgrind N]\n");
        return 1;
    }
    setenv("TOLVERN_HOST", "headless", 1);

    hw_init(1000, 8, 44100, 16, 1, 60, 1);
    char program[] = "tolvern";
    char* game_argv[] = {program, cart.data(), nullptr};
    settings_from_command_line(2, game_argv);
    settings_default_keys(settings.players);
    std::strcpy(rom_path, cart.c_str());
    int status = 1;
    if (game_start() == GAME_STARTED) {
        run_frames(60); // past the cartridge's start-up
        if (callgrind) {
            CALLGRIND_ZERO_STATS;
            run_frames(frames);
            CALLGRIND_DUMP_STATS_AT("program");
            std::printf("%d frames\n", frames);
        } else {
            auto start = std::chrono::steady_clock::now();
            run_frames(frames);
            std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
            std::printf("%s, %d frames, every frame drawn, sound at %d Hz: %.0f frames/s (%.3f ms "
                        "per frame)\n",
                        cart.c_str(), frames, audio.sample_rate, frames / seconds.count(),
                        1000.0 * seconds.count() / frames);
        }
        game_end();
        status = 0;
    } else {
        std::fprintf(stderr, "program_runner: %s does not start\n", cart.c_str());
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return status;
}
