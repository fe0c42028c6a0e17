/*
 * Runs the machine with no input polling, so the frame count alone ends the loop. A cartridge has
 * to be loaded first, by fuzz_start_demo or headless_start.
 */
#include "fuzz/fuzz_machine.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "machine/machine.h"
#include "machine/rom.h"
#include "sound/audio.h"
#include "tests/tools/headless_machine.h"

static int16_t mixed[2 * 48000 / 50];  // one frame at the highest rate the audio takes

void fuzz_machine_frames(int frames) {
    for (int i = 0; i < frames; i++) {
        machine_run_frame(i + 1 < frames ? 1 : 0);
        audio_mix_stereo(mixed, audio.samples_per_frame);
    }
}

void fuzz_machine_end() {
    machine_power_off();
    machine_shutdown();
    char battery[300];
    // cart_name is read after the shutdown, so it has to outlive it.
    std::snprintf(battery, sizeof battery, "saves/%s.sram", cart_name);
    fuzz_remove_file(battery);
}

bool fuzz_start_demo(int game) {
    const std::string demo = fuzz_testrom("demo");
    HeadlessGame setup;
    // Games 2 and 3 give chips 1 and 2; 0 and 1 give 0.
    setup.fm_chip = game >= 2 ? game - 1 : 0;
    if (game != 1) return headless_start(demo.c_str(), setup) != 0;
    std::error_code failed;
    // Copied once; later calls find the file and leave the error clear.
    if (!std::filesystem::exists("demo.gg")) std::filesystem::copy_file(demo, "demo.gg", failed);
    return !failed && headless_start("demo.gg", setup) != 0;
}
