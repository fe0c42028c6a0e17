// "tolvern.cfg" as the program reads it at its start in menu mode: the ROM
// directory it names is entered (or "roms" when it names none that can be),
// and start_dir and rom_dir are set. The program's own start-up code is
// compiled into the harness, its main renamed, so that the harness calls the
// very function main calls. Input: the file.
//
// The start folder holds what a name may lead to: "roms", a folder with a
// long name, a file, a FIFO, a symlink to a folder, one to a device and one
// to a folder whose path is longer than rom_dir holds. The reader only
// enters folders; the harness returns to the start folder after each input.
// Once, at the start, "tolvern.cfg" is a FIFO and then a folder, which are
// not read, and names a folder that is missing while "roms" is missing too.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "frontend/artwork.h"
#include "frontend/front_menu.h"
#include "frontend/game.h"
#include "frontend/menu_draw.h"
#include "frontend/options.h"
#include "frontend/run_state.h"
#include "frontend/settings.h"
#include "frontend/usbjoy.h"
#include "fuzz/fuzz_support.h"
#include "handheld/hw_device.h"
#include "handheld/hw_display.h"
#include "handheld/hw_platform.h"
#include "handheld/hw_timer.h"
#include "machine/file_io.h"
#include "machine/rom.h"

#define main tolvern_main
#include "frontend/main.cpp"
#undef main

namespace fs = std::filesystem;

constexpr char CONFIG_FILE[] = "tolvern.cfg";

static std::string start_folder;

static void return_to_start_folder() {
    if (chdir(start_folder.c_str()) != 0) fuzz_harness_fault("cannot return to the start folder");
}

// The reader on the start folder's "tolvern.cfg" as it stands: whatever it
// entered must be where rom_dir says.
static void read_config() {
    std::memset(rom_dir, 0, sizeof rom_dir);
    if (enter_rom_dir()) {
        if (std::memchr(rom_dir, '\0', sizeof rom_dir) == nullptr) fuzz_harness_fault("rom_dir is not terminated");
        char here[FRONT_PATH_BYTES];
        if (getcwd(here, sizeof here) == nullptr || std::strcmp(here, rom_dir) != 0)
            fuzz_harness_fault("rom_dir is not the folder entered");
    }
    return_to_start_folder();
}

constexpr int DEEP_LEVELS = 16;

static std::string deep_name(int level) { return std::string(254, static_cast<char>('e' + level % 4)); }

// The nest is deeper than a path can name, so it is taken down a folder at a
// time before the start folder goes.
static void remove_deep_folders() {
    if (chdir(start_folder.c_str()) != 0) return;
    int entered = 0;
    while (entered < DEEP_LEVELS && chdir(deep_name(entered).c_str()) == 0) entered++;
    for (int level = entered - 1; level >= 0; level--)
        if (chdir("..") != 0 || rmdir(deep_name(level).c_str()) != 0) return;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_start_folder();
    start_folder = fs::current_path().string();
    fs::create_directories("roms/games");
    fs::create_directory(std::string(200, 'd'));
    // "deep" leads to a folder whose path is longer than rom_dir holds: 16
    // nested names of 254 characters, made one at a time (no system call
    // takes the whole path); the link's 4,079 characters still fit one.
    std::string deep_target;
    for (int level = 0; level < DEEP_LEVELS; level++) {
        const std::string name = deep_name(level);
        if (mkdir(name.c_str(), 0700) != 0 || chdir(name.c_str()) != 0) fuzz_harness_fault("cannot nest folders");
        deep_target += (level == 0 ? "" : "/") + name;
    }
    return_to_start_folder();
    std::atexit(remove_deep_folders);
    fs::create_directory_symlink(deep_target, "deep");
    fuzz_write_file("plain", nullptr, 0);
    if (mkfifo("fifo", 0600) != 0) fuzz_harness_fault("cannot make a FIFO");
    fs::create_directory_symlink("roms", "linked");
    fs::create_symlink("/dev/null", "device");

    if (mkfifo(CONFIG_FILE, 0600) != 0) fuzz_harness_fault("cannot make a FIFO");
    read_config();
    fs::remove(CONFIG_FILE);
    fs::create_directory(CONFIG_FILE);
    read_config();
    fs::remove(CONFIG_FILE);
    fs::rename("roms", "roms.away");
    for (const char* named : {"missing", "roms"}) {
        fuzz_write_file(CONFIG_FILE, reinterpret_cast<const uint8_t*>(named), std::strlen(named));
        read_config();
    }
    fs::rename("roms.away", "roms");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz_write_file(CONFIG_FILE, data, size)) return 0;
    read_config();
    return 0;
}
