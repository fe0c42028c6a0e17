// The ROM browser on a hostile ROM directory, driven as a player would: the
// list built (from the directory's "roms.crc" when the browser takes it,
// else from a scan), moved through and paged, folders opened, the list
// rescanned (every file's CRC-32 read and "roms.crc" written), files deleted,
// the directory remembered in "tolvern.cfg", a file opened in the option
// menu, and the menus left again.
//
// Input: byte 0 is the number of key bytes that follow (at most what there
// is); each key byte is one step, its low four bits the keys (keys[] below),
// its high four bits how many menu frames more they stay held; the keys are
// then released for a frame. After the steps: SELECT and START until the
// menus are left (together they leave the browser and the option menu). The
// rest of the input is the ROM directory's "roms.crc" (none when empty).
//
// The ROM directory is made anew for each input inside the harness's own
// start folder: files, cartridges and not, folders, FIFOs, symlinks to
// devices, to nothing and to themselves, names that fit the list and names
// that do not, folders nested past the longest path. The browser's ".."
// walks up out of it to "/", and a cache can name any entry a folder: the
// harness presses the keys that write or delete (the rescan, delete,
// remember) only while the folder listed is inside the start folder, and
// leaves the menus as soon as the browser has gone outside it. It refuses to
// run in any folder but a fresh one of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/front_menu.h"
#include "frontend/rom_list.h"
#include "frontend/run_state.h"
#include "fuzz/fuzz_handheld.h"
#include "fuzz/fuzz_support.h"
#include "handheld/hw_buttons.h"
#include "handheld/hw_platform.h"
#include "host/host.h"
#include "machine/romdb.h"

namespace fs = std::filesystem;

constexpr uint32_t BUTTON_DIRECTIONS_REGISTER = 0x1198;  // read first by every button read
constexpr uint32_t TIMER_REGISTER = 0xA00;                // read over and over by every wait
// Each read of the timer moves the virtual clock on by this much, so that the
// menus' waits (50 ms a frame, a rescan's steps) take a few reads each
// instead of one for every microsecond; the waits are not what is fuzzed.
constexpr uint64_t TIMER_READ_NS = 1000000;
constexpr HwButtons KEYS_TO_LEAVE = HW_BUTTON_SELECT | HW_BUTTON_START;

// The keys of one step. B, which opens a folder, is never pressed with the
// keys that write or delete: they would act in the folder it opens, before
// the harness could see where that is.
static const HwButtons keys[16] = {
    HW_BUTTON_DOWN,
    HW_BUTTON_UP,
    HW_BUTTON_R,
    HW_BUTTON_L,
    HW_BUTTON_B,                                      // open
    HW_BUTTON_SELECT | HW_BUTTON_Y,                   // rescan
    HW_BUTTON_VOLUME_DOWN | HW_BUTTON_X | HW_BUTTON_A,  // delete
    HW_BUTTON_STICK | HW_BUTTON_X | HW_BUTTON_A,        // delete
    HW_BUTTON_A | HW_BUTTON_Y,                        // remember
    HW_BUTTON_START,
    HW_BUTTON_SELECT,
    HW_BUTTON_A,
    HW_BUTTON_X,
    HW_BUTTON_LEFT,
    HW_BUTTON_RIGHT,
    HW_BUTTON_L | HW_BUTTON_Y,  // the option menu's defaults, written in the start folder
};

static HwPlatform platform;
static std::string scratch;  // the start folder, its real path
static std::string roms;     // the ROM directory inside it
static std::vector<uint8_t> demo_image, known_title_image;

// The steps of the current input, and where the menus are in them.
static const uint8_t* steps;
static size_t step_count;
static size_t step;
static unsigned frames_held;
static bool started;  // the first read is the browser's keys before its first frame
static bool released;
static bool leaving;

static bool inside_scratch(const char* dir) {
    char real[PATH_MAX];
    if (realpath(dir, real) == nullptr) return false;
    const std::string path = real;
    return path == scratch || path.compare(0, scratch.size() + 1, scratch + "/") == 0;
}

static HwButtons next_keys() {
    if (!inside_scratch(rom_dir)) leaving = true;
    if (!started) {
        started = true;
        return 0;
    }
    if (leaving || step >= step_count) {
        released = !released;
        return released ? 0 : KEYS_TO_LEAVE;
    }
    if (released) {
        released = false;
        frames_held = steps[step] >> 4;
    } else if (frames_held > 0) {
        frames_held--;
    } else {
        released = true;
        step++;
        return 0;
    }
    return keys[steps[step] & 15];
}

static uint16_t read16_with_keys(volatile void* window, uint32_t offset) {
    if (offset == BUTTON_DIRECTIONS_REGISTER) host_buttons_hold(next_keys());
    return host_platform()->reg_read16(window, offset);
}

static uint32_t read32_with_quick_waits(volatile void* window, uint32_t offset) {
    if (offset == TIMER_REGISTER) host_clock_advance(TIMER_READ_NS);
    return host_platform()->reg_read32(window, offset);
}

static void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!fuzz_write_file(path.c_str(), bytes.data(), bytes.size())) fuzz_harness_fault("cannot build the ROM directory");
}

// The hostile ROM directory.
static void build_rom_dir() {
    const std::string r = roms + "/";
    fs::create_directories(r + "games/deeper");
    write_bytes(r + "demo.sms", demo_image);
    write_bytes(r + "games/copy.gg", demo_image);
    write_bytes(r + "known title.sms", known_title_image);
    write_bytes(r + "empty.sms", {});
    write_bytes(r + "not a zip.zip", {'P', 'K', 3, 4, 0, 0});
    write_bytes(r + "notes.txt", {'h', 'i'});
    write_bytes(r + "new\nline.gg", demo_image);
    write_bytes(r + std::string(75, 'n') + ".sms", demo_image);  // the longest name the list keeps
    write_bytes(r + std::string(76, 'o') + ".sms", demo_image);  // one too long
    fs::create_directory(r + "folder.sms");
    fs::create_directory(r + "empty folder");
    if (mkfifo((r + "pipe.sms").c_str(), 0600) != 0 || mkfifo((r + "pipe folder").c_str(), 0600) != 0)
        fuzz_harness_fault("cannot make a FIFO");
    fs::create_symlink("/dev/null", r + "null.sms");
    fs::create_symlink("/dev/zero", r + "zero.gg");
    fs::create_symlink("/dev/full", r + "full.zip");
    fs::create_symlink("missing.sms", r + "dangling.sms");
    fs::create_symlink("loop.sms", r + "loop.sms");
    fs::create_symlink("games", r + "linked games");
    // Three folders of the longest names: their path is past what rom_dir holds.
    std::string deep = r;
    for (char c : {'x', 'y', 'z'}) {
        deep += std::string(79, c) + "/";
        fs::create_directory(deep);
    }
    write_bytes(deep + "deep.sms", demo_image);
}

// Everything an input left in the start folder goes; the folders the program
// finds there come back.
static void clear_scratch() {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr || here != scratch || scratch.size() < 2)
        fuzz_harness_fault("the harness is not in its own start folder");
    for (const auto& entry : fs::directory_iterator(scratch)) fs::remove_all(entry.path());
    for (const char* sub : {"data", "saves", "marquees", "roms"}) fs::create_directory(scratch + "/" + sub);
}

static std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform = *host_platform();
    platform.reg_read16 = read16_with_keys;
    platform.reg_read32 = read32_with_quick_waits;
    fuzz_handheld_start(&platform);
    // Only a fresh folder of the harness's own, made in the temporary folder.
    char real[PATH_MAX];
    if (getcwd(start_dir, sizeof start_dir) == nullptr || realpath(start_dir, real) == nullptr)
        fuzz_harness_fault("the start folder's path is too long");
    scratch = real;
    const fs::path temporary = fs::canonical(fs::temp_directory_path());
    if (fs::path(scratch).parent_path() != temporary ||
        fs::path(scratch).filename().string().rfind("fuzz-start-", 0) != 0)
        fuzz_harness_fault("the start folder is not a fresh one in the temporary folder");
    for (const auto& entry : fs::directory_iterator(scratch)) {
        const std::string name = entry.path().filename().string();
        if (name != "data" && name != "saves" && name != "marquees") fuzz_harness_fault("the start folder is not fresh");
    }
    std::strcpy(start_dir, scratch.c_str());
    roms = scratch + "/roms";
    if (roms.size() >= sizeof rom_dir) fuzz_harness_fault("the ROM directory's path is too long");
    demo_image = read_all(fuzz_testrom("demo"));
    known_title_image = demo_image;
    fuzz_force_crc32(known_title_image.data(), known_title_image.size(), rom_db[0].crc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    clear_scratch();
    build_rom_dir();
    step_count = size > 0 ? std::min<size_t>(data[0], size - 1) : 0;
    steps = data + 1;
    const size_t cache_at = 1 + step_count;
    if (size > cache_at) write_bytes(roms + "/" + ROM_LIST_CACHE_NAME, std::vector<uint8_t>(data + cache_at, data + size));
    std::strcpy(rom_dir, roms.c_str());
    step = 0;
    frames_held = 0;
    started = false;
    released = true;
    leaving = false;
    browser_top = browser_row = 0;
    fuzz_front_end_reset();
    front_menu();
    host_buttons_hold(0);
    return 0;
}
