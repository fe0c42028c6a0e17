// Settings files as the menu reads them (settings_file_read into settings,
// the joystick slots checked against the joysticks open in this run), then
// the demo cartridge started through game_start with those settings and
// played for a few frames. Input: the settings file.
#include "frontend/run_state.h"
#include "frontend/settings.h"
#include "fuzz/fuzz_handheld.h"
#include "fuzz/fuzz_support.h"

constexpr int FRAMES = 3;
constexpr char SETTINGS_FILE[] = "data/game.cfg";

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_handheld_start();
    fuzz_choose_demo();
    return 0;
}

static uint32_t open_joysticks() {
    uint32_t open = 0;
    for (int i = 0; i < FRONT_JOYSTICKS; i++)
        if (usb_joysticks[i] != nullptr) open |= 1u << i;
    return open;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz_write_file(SETTINGS_FILE, data, size)) return 0;
    fuzz_front_end_reset();
    settings_defaults();
    settings_default_keys(settings.players);
    if (settings_file_read(SETTINGS_FILE, &settings, open_joysticks())) fuzz_play(FRAMES);
    return 0;
}
