// The browser's cache of a ROM directory, "roms.crc", as the browser reads it
// (rom_list_build, which scans the directory instead when it refuses the
// cache). A cache it uses is then browsed as a player would: the menu runs on
// the virtual handheld over a ROM directory holding the tests' cartridges,
// the cursor goes down and a page on, the entry under it is opened (a folder
// is listed, a file goes to the option menu), and the menus are left again.
// Input: the cache file.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "frontend/front_menu.h"
#include "frontend/rom_list.h"
#include "frontend/run_state.h"
#include "fuzz/fuzz_handheld.h"
#include "fuzz/fuzz_support.h"
#include "handheld/hw_buttons.h"
#include "handheld/hw_platform.h"
#include "host/host.h"

namespace fs = std::filesystem;

constexpr uint32_t BUTTON_DIRECTIONS_REGISTER = 0x1198;  // read first by every button read

// One button word a menu frame; released in between, so that each counts as
// newly pressed. Then SELECT and START until the menus are left: together
// they leave the browser, and SELECT plays from the option menu.
static const HwButtons keys_pressed[] = {HW_BUTTON_DOWN, HW_BUTTON_R, HW_BUTTON_B};
constexpr HwButtons KEYS_TO_LEAVE = HW_BUTTON_SELECT | HW_BUTTON_START;

static HwPlatform platform;
static unsigned button_reads;
static std::string roms;

static uint16_t read16_with_keys(volatile void* window, uint32_t offset) {
    if (offset == BUTTON_DIRECTIONS_REGISTER) {
        const unsigned n = button_reads++;
        HwButtons held = 0;
        if (n % 2 == 1) held = n / 2 < std::size(keys_pressed) ? keys_pressed[n / 2] : KEYS_TO_LEAVE;
        host_buttons_hold(held);
    }
    return host_platform()->reg_read16(window, offset);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform = *host_platform();
    platform.reg_read16 = read16_with_keys;
    fuzz_handheld_start(&platform);
    if (getcwd(start_dir, sizeof start_dir) == nullptr) fuzz_harness_fault("the start folder's path is too long");
    roms = std::string(start_dir) + "/roms";
    if (roms.size() >= sizeof rom_dir) fuzz_harness_fault("the ROM directory's path is too long");
    fs::create_directories(roms + "/games");
    fs::copy_file(fuzz_testrom("demo"), roms + "/demo.sms");
    fs::copy_file(fuzz_testrom("mapper"), roms + "/games/mapper.sms");
    return 0;
}

// The per-game settings files the option menu writes, named by the list.
static void remove_written_settings() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("data", ignored)) fs::remove(entry.path(), ignored);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string cache = roms + "/" + ROM_LIST_CACHE_NAME;
    if (!fuzz_write_file(cache.c_str(), data, size)) return 0;
    std::strcpy(rom_dir, roms.c_str());
    RomList decoded{};
    const bool usable = rom_list_decode(data, size, &decoded) == nullptr;
    rom_list_release(&decoded);
    if (!usable) {
        RomList list{};
        rom_list_build(rom_dir, &list);
        rom_list_release(&list);
        return 0;
    }
    button_reads = 0;
    browser_top = browser_row = 0;
    fuzz_front_end_reset();
    front_menu();
    host_buttons_hold(0);
    remove_written_settings();
    return 0;
}
