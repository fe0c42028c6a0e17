// Input scripts as the virtual handheld reads them (the text of
// TOLVERN_HOST_INPUT; host_script_load takes the same), then played on a
// fresh handheld: its clock runs through the script's times, a frame apart at
// first and then in ever longer steps, and at each step the buttons are read
// and every joystick the script declares is opened and read, as the program
// reads them. Input: the script.
#include <fcntl.h>
#include <linux/joystick.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "handheld/hw_platform.h"
#include "host/host.h"

constexpr int FRAME_STEPS = 8;
constexpr uint64_t FRAME_NS = 16666667;
constexpr uint64_t LAST_STEP_NS = 1000000000000000000ull;  // beyond the latest time a script may give
constexpr int JOYSTICKS = 8;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TOLVERN_HOST", "headless", 1);
    for (const char* name : {"TOLVERN_HOST_INPUT", "TOLVERN_HOST_WAV", "TOLVERN_HOST_BATTERY",
                             "TOLVERN_HOST_TIMEOUT_MS", "TOLVERN_HOST_SPEED", "TOLVERN_HOST_SNAPSHOT"})
        unsetenv(name);
    fuzz_enter_start_folder();  // the snapshots go here
    return 0;
}

static void read_the_handheld(const HwPlatform* hw) {
    hw->reg_read16(nullptr, 0x1198);  // the pad, as one poll reads it
    hw->reg_read16(nullptr, 0x1184);
    hw->reg_read16(nullptr, 0x1186);
    for (int n = 0; n < JOYSTICKS; n++) {
        const std::string path = "/dev/input/js" + std::to_string(n);
        const int fd = hw->open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) continue;
        char name[128];
        uint8_t count = 0;
        hw->ioctl(fd, JSIOCGNAME(sizeof name), name);
        hw->ioctl(fd, JSIOCGBUTTONS, &count);
        hw->ioctl(fd, JSIOCGAXES, &count);
        js_event events[16];
        while (hw->read(fd, events, sizeof events) > 0) {
        }
        hw->close(fd);
    }
}

static void remove_snapshots() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(".", ignored))
        if (entry.path().extension() == ".png") std::filesystem::remove(entry.path(), ignored);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host_reset();
    std::string error;
    if (!host_script_load(std::string(reinterpret_cast<const char*>(data), size), &error)) return 0;
    const HwPlatform* hw = host_platform();
    read_the_handheld(hw);
    for (int step = 0; step < FRAME_STEPS; step++) {
        host_clock_advance(FRAME_NS);
        read_the_handheld(hw);
    }
    for (uint64_t until = 1000000000ull; until <= LAST_STEP_NS; until *= 10) {
        if (host_clock_ns() < until) host_clock_advance(until - host_clock_ns());
        read_the_handheld(hw);
    }
    remove_snapshots();
    return 0;
}
