// Joystick events as the front end reads them from "/dev/input/js0"
// (usbjoy_open, then usbjoy_update at every input poll of a game): a device
// that answers with the input's name and counts and hands over the input's
// bytes, one read at a time, while both players of the demo cartridge play on
// it. Input:
//   byte 0, 1   the button and axis counts the device reports
//   byte 2-4    the joystick buttons the players' settings name for button 1,
//               button 2 and pause
//   byte 5      the length n of the name, then its n bytes (no end of its own)
//   then reads  a length byte and that many bytes, one read a frame (what
//               does not fit the program's read is cut off)
#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/run_state.h"
#include "frontend/settings.h"
#include "frontend/usbjoy.h"
#include "fuzz/fuzz_handheld.h"
#include "fuzz/fuzz_support.h"
#include "handheld/hw_platform.h"
#include "host/host.h"
#include "machine/machine.h"

constexpr char DEVICE[] = "/dev/input/js0";
constexpr int MAX_FRAMES = 8;

// The device's side of the input.
struct FakeDevice {
    int fd = -1;  // a descriptor of /dev/null standing in for it
    uint8_t buttons = 0, axes = 0;
    std::vector<uint8_t> name;
    std::vector<std::vector<uint8_t>> reads;
    size_t next_read = 0;
};
static FakeDevice device;
static HwPlatform platform;

static int device_open(const char* path, int flags) {
    if (std::strcmp(path, DEVICE) != 0) return host_platform()->open(path, flags);
    device.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return device.fd;
}

static int device_close(int fd) {
    if (fd != device.fd) return host_platform()->close(fd);
    device.fd = -1;
    return close(fd);
}

static ssize_t device_read(int fd, void* buffer, size_t count) {
    if (fd != device.fd) return host_platform()->read(fd, buffer, count);
    if (device.next_read >= device.reads.size()) {
        errno = EAGAIN;
        return -1;
    }
    const std::vector<uint8_t>& bytes = device.reads[device.next_read++];
    const size_t n = bytes.size() < count ? bytes.size() : count;
    if (n > 0) std::memcpy(buffer, bytes.data(), n);
    return static_cast<ssize_t>(n);
}

static int device_ioctl(int fd, unsigned long request, void* argument) {
    if (fd != device.fd) return host_platform()->ioctl(fd, request, argument);
    if ((request & ~(static_cast<unsigned long>(_IOC_SIZEMASK) << _IOC_SIZESHIFT)) == JSIOCGNAME(0)) {
        const size_t n = device.name.size() < _IOC_SIZE(request) ? device.name.size() : _IOC_SIZE(request);
        if (n > 0) std::memcpy(argument, device.name.data(), n);
        return static_cast<int>(n);
    }
    if (request == JSIOCGBUTTONS) *static_cast<uint8_t*>(argument) = device.buttons;
    else if (request == JSIOCGAXES) *static_cast<uint8_t*>(argument) = device.axes;
    else return -1;
    return 0;
}

static int device_fcntl(int fd, int command, int argument) {
    return fd == device.fd ? 0 : host_platform()->fcntl(fd, command, argument);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform = *host_platform();
    platform.open = device_open;
    platform.close = device_close;
    platform.read = device_read;
    platform.ioctl = device_ioctl;
    platform.fcntl = device_fcntl;
    fuzz_handheld_start(&platform);
    // Both players on joystick 1, the game running from the start.
    settings_defaults();
    settings.player_count = 2;
    for (PlayerKeys& keys : settings.players) {
        keys.joystick = 1;
        keys.use_joystick = 1;
    }
    fuzz_front_end_reset();
    fuzz_choose_demo();
    if (game_start() != GAME_STARTED) fuzz_harness_fault("the demo cartridge does not start");
    std::atexit(game_end);  // before the handheld is handed back
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size < 6u + data[5]) return 0;
    device = FakeDevice{};
    device.buttons = data[0];
    device.axes = data[1];
    for (PlayerKeys& keys : settings.players) {
        keys.button1 = data[2];
        keys.button2 = data[3];
        keys.pause = data[4];
    }
    device.name.assign(data + 6, data + 6 + data[5]);
    for (size_t at = 6u + data[5]; at < size && device.reads.size() < MAX_FRAMES;) {
        const size_t n = data[at] < size - at - 1 ? data[at] : size - at - 1;
        device.reads.emplace_back(data + at + 1, data + at + 1 + n);
        at += 1 + n;
    }

    // Plugged in anew, the console reset, then a frame for every read.
    usbjoy_close(usb_joysticks[0]);
    usb_joysticks[0] = usbjoy_open(1);
    machine_reset();
    game_running = 1;
    fuzz_frames(static_cast<int>(device.reads.size()) + 1);
    return 0;
}
