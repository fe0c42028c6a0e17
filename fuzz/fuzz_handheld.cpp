/*
 * Plays games through the front end's own globals: rom_path and the settings choose the game, and
 * game_running decides whether the frame loop goes on. fuzz_handheld_start has to come first,
 * since it fixes the environment and the platform before hw_init. After that, fuzz_play puts
 * fuzz_frames between game_start and game_end.
 */
#include "fuzz/fuzz_handheld.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/input.h"
#include "frontend/osd.h"
#include "frontend/run_state.h"
#include "frontend/screen.h"
#include "fuzz/fuzz_support.h"
#include "handheld/hw_device.h"
#include "handheld/hw_platform.h"
#include "host/host.h"
#include "machine/machine.h"
#include "machine/rom.h"
#include "machine/state.h"
#include "sound/audio.h"

static int16_t mixed[2 * 48000 / 50];  // one frame at the highest rate the audio takes

void fuzz_handheld_start(const HwPlatform* platform) {
    setenv("TOLVERN_HOST", "headless", 1);
    for (const char* name : {"TOLVERN_HOST_INPUT", "TOLVERN_HOST_WAV", "TOLVERN_HOST_BATTERY",
                             "TOLVERN_HOST_TIMEOUT_MS", "TOLVERN_HOST_SPEED", "TOLVERN_HOST_SNAPSHOT"})
        unsetenv(name);
    fuzz_enter_start_folder();
    hw_platform_select(platform != nullptr ? platform : host_platform());
    hw_init(1000, 8, 44100, 16, 1, 60, 1);
    // The frames are run below without looking at the ring, so the host's
    // wait for the sound thread's first step at each game start only costs.
    host_dsp_start_wait(false);
}

void fuzz_front_end_reset() {
    ram_tweak_enabled = 1;
    volume = 100;
    save_slot = 0;
    osd_message = OsdMessage{};
}

void fuzz_choose_demo() {
    static const std::string demo = fuzz_testrom("demo");
    // The size counts the terminating NUL, so a path exactly as long as the buffer is refused too;
    // strcpy would write one byte past it.
    if (demo.size() >= sizeof rom_path) fuzz_harness_fault("the demo cartridge's path is too long");
    std::strcpy(rom_path, demo.c_str());
}

void fuzz_frames(int frames) {
    // With 3 frames, the first two pass 1 and the third passes 0 and is presented. A poll that
    // ends the game sooner leaves nothing presented.
    for (int i = 0; i < frames && game_running; i++) {
        const bool last = i + 1 == frames;
        machine_run_frame(last ? 0 : 1);
        if (last) {
            present_frame();
            frames_drawn++;
        }
        game_running = poll_input();
        audio_mix_stereo(mixed, audio.samples_per_frame);
    }
}

GameStart fuzz_play(int frames) {
    const GameStart started = game_start();
    // game_end is called just for a game that started.
    if (started != GAME_STARTED) return started;
    fuzz_frames(frames);
    game_end();
    return started;
}
