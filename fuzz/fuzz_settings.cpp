// Settings files as the menu reads them (settings_file_read into settings,
// the joystick slots checked against the joysticks open in this run), then
// the demo cartridge started through game_start with those settings and
// played for a few frames, as a Master System game and again as a Game Gear
// game (a copy named ".gg"), whose screen is placed otherwise. Text goes over
// the picture where the settings place it: a message over the Master System
// game, the frame counter over the Game Gear game. Input: the settings file.
//
// The start folder's "marquees" holds pictures for the marquee a file names:
// "picture.png", a whole 320 x 240 screen, shown behind the game; "small.png",
// a picture of another size, and "broken.png", the screen cut short, both
// passed over.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/osd.h"
#include "frontend/run_state.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "fuzz/fuzz_handheld.h"
#include "fuzz/fuzz_support.h"
#include "handheld/hw_display.h"
#include "host/host_internal.h"
#include "machine/rom.h"

constexpr int FRAMES = 3;
constexpr char SETTINGS_FILE[] = "data/game.cfg";

// A 1 x 2 RGBA picture.
static const uint8_t small_png[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x99, 0x81, 0xb6, 0x27, 0x00, 0x00, 0x00,
    0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x46, 0xff, 0x01, 0x12, 0xf7, 0x03,
    0xfd, 0xd9, 0xb3, 0x1f, 0x2d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

static void write_marquees() {
    std::vector<uint32_t> screen(HW_SCREEN_WIDTH * HW_SCREEN_HEIGHT);
    for (int y = 0; y < HW_SCREEN_HEIGHT; y++)
        for (int x = 0; x < HW_SCREEN_WIDTH; x++) screen[y * HW_SCREEN_WIDTH + x] = uint32_t(x << 16 | y << 8 | (x ^ y));
    if (!snapshot_write_png("marquees/picture.png", screen.data())) fuzz_harness_fault("cannot write a marquee");
    std::ifstream in("marquees/picture.png", std::ios::binary);
    std::vector<uint8_t> cut{std::istreambuf_iterator<char>(in), {}};
    cut.resize(cut.size() / 2);
    if (!fuzz_write_file("marquees/small.png", small_png, sizeof small_png) ||
        !fuzz_write_file("marquees/broken.png", cut.data(), cut.size()))
        fuzz_harness_fault("cannot write a marquee");
}

static std::string demo_sms, demo_gg;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_handheld_start();
    fuzz_choose_demo();
    demo_sms = rom_path;
    demo_gg = std::filesystem::absolute("demo.gg").string();
    if (demo_gg.size() >= sizeof rom_path) fuzz_harness_fault("the start folder's path is too long");
    std::filesystem::copy_file(demo_sms, demo_gg);
    write_marquees();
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
    for (const std::string* demo : {&demo_sms, &demo_gg}) {
        std::strcpy(rom_path, demo->c_str());
        fuzz_front_end_reset();
        settings_defaults();
        settings_default_keys(settings.players);
        if (!settings_file_read(SETTINGS_FILE, &settings, open_joysticks())) break;
        const bool gg = demo == &demo_gg;
        if (!gg) osd_message_set(OSD_SLOT_CHANGED);
        fps_display_on = gg;
        fuzz_play(FRAMES);
        fps_display_on = 0;
    }
    return 0;
}
