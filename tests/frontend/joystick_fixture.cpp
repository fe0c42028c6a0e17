/*
 * Puts a layer that can inject faults between the joystick code and the host's platform table, and
 * gives tests helpers to plug joysticks in, time their actions and read text off the LCD. SetUp
 * copies the current table, replaces five entries with wrappers and selects the copy. The wrappers
 * pass calls on to the original table and step in where a fault is set. They are plain functions,
 * so they share one driver object. TearDown has to close the joysticks while the copy is still
 * selected, then puts the original table back.
 */
#include "tests/frontend/joystick_fixture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "frontend/artwork.h"
#include "frontend/menu_draw.h"
#include "frontend/run_state.h"
#include "handheld/hw_platform.h"
#include "host/host.h"
#include "tests/frontend/menu_text.h"

namespace {

struct FaultyDriver {
    const HwPlatform* base = nullptr;
    HwPlatform table{};
    JoystickFaults faults;
    int zero_backing = -1;                        // the host's descriptor behind descriptor 0
    std::set<int> joystick_fds;                   // the host's descriptors of joysticks
    std::map<int, std::deque<uint8_t>> held_back; // read, not yet handed on
};
FaultyDriver driver;

// Turns a descriptor as the frontend knows it into the host's. If the host opened 7 and 0 was
// handed out, 0 becomes 7 and any other number stays as it is.
int backing(int fd) {
    return fd == 0 && driver.zero_backing >= 0 ? driver.zero_backing : fd;
}

int faulty_open(const char* path, int flags) {
    const int fd = driver.base->open(path, flags);
    if (fd < 0 || std::strncmp(path, "/dev/input/js", 13) != 0) return fd;
    // Stored as the host's number, since faulty_read looks it up after translating.
    driver.joystick_fds.insert(fd);
    if (!driver.faults.open_as_zero) return fd;
    // The fault works once: the next joystick opened gets its real descriptor.
    driver.faults.open_as_zero = false;
    driver.zero_backing = fd;
    return 0;
}

int faulty_close(int fd) {
    // Has to be noted before the translation below, after which the 0 can no longer be seen.
    if (fd == 0 && driver.zero_backing >= 0) driver.faults.zero_closed = true;
    fd = backing(fd);
    if (fd == driver.zero_backing) driver.zero_backing = -1;
    // The host may give the same number to another file later, which must not be taken for a
    // joystick or inherit its bytes.
    driver.joystick_fds.erase(fd);
    driver.held_back.erase(fd);
    return driver.base->close(fd);
}

ssize_t faulty_read(int fd, void* buffer, size_t count) {
    fd = backing(fd);
    if (driver.joystick_fds.count(fd) == 0) return driver.base->read(fd, buffer, count);
    // ENODEV is what a read gives once the device is gone.
    if (driver.faults.reads_fail) {
        errno = ENODEV;
        return -1;
    }
    if (driver.faults.read_piece == 0) return driver.base->read(fd, buffer, count);
    std::deque<uint8_t>& queue = driver.held_back[fd];
    uint8_t more[USBJOY_READ_BYTES];
    // Takes a full buffer from the host and hands it on in pieces. With read_piece 3, an 8-byte
    // event arrives as 3, 3 and 2 bytes. A failed host read still lets queued bytes through, and
    // EAGAIN is reported once none are left.
    const ssize_t got = driver.base->read(fd, more, sizeof more);
    if (got > 0) queue.insert(queue.end(), more, more + got);
    if (queue.empty()) {
        errno = EAGAIN;
        return -1;
    }
    const size_t n = std::min({count, driver.faults.read_piece, queue.size()});
    std::copy_n(queue.begin(), n, static_cast<uint8_t*>(buffer));
    queue.erase(queue.begin(), queue.begin() + static_cast<long>(n));
    return static_cast<ssize_t>(n);
}

int faulty_ioctl(int fd, unsigned long request, void* argument) {
    return driver.base->ioctl(backing(fd), request, argument);
}

int faulty_fcntl(int fd, int command, int argument) {
    return driver.base->fcntl(backing(fd), command, argument);
}

} // namespace

void JoystickTest::SetUp() {
    FrontendTest::SetUp();
    driver.base = hw_platform;
    driver.table = *hw_platform;
    driver.table.open = faulty_open;
    driver.table.close = faulty_close;
    driver.table.read = faulty_read;
    driver.table.ioctl = faulty_ioctl;
    driver.table.fcntl = faulty_fcntl;
    driver.faults = JoystickFaults{};
    hw_platform_select(&driver.table);
    menu_set_palette(menu_palette.data());
}

void JoystickTest::TearDown() {
    unplug_all();
    host_script_load("0\n", nullptr); // no script, nothing held
    hw_platform_select(driver.base);
    FrontendTest::TearDown();
}

void JoystickTest::unplug_all() {
    // The opened list owns the joysticks, and usb_joysticks merely points at them. Its slots are
    // cleared afterwards so that the frontend is not left with closed ones.
    for (UsbJoystick* joy : opened)
        usbjoy_close(joy);
    opened.clear();
    for (UsbJoystick*& joy : usb_joysticks)
        joy = nullptr;
}

UsbJoystick* JoystickTest::open_joystick(int index, int buttons, int axes,
                                         const std::string& name) {
    EXPECT_TRUE(host_joystick_add(index, name, buttons, axes));
    // The host counts joysticks from 0 and usbjoy_open from 1, so js0 is opened as 1.
    UsbJoystick* joy = usbjoy_open(index + 1);
    if (joy != nullptr) opened.push_back(joy);
    return joy;
}

UsbJoystick* JoystickTest::plug_joystick(int index, int buttons, int axes,
                                         const std::string& name) {
    // A joystick already in the slot is replaced without being closed; it stays in the opened list
    // until unplug_all.
    return usb_joysticks[index] = open_joystick(index, buttons, axes, name);
}

void JoystickTest::act_from_now(const std::vector<std::pair<int, std::string>>& lines) {
    const uint64_t now_ms = host_clock_ns() / 1000000;
    std::string script;
    // Script times are absolute: with the clock at 2500 ms, an action 500 ms from now is written
    // as 3000.
    for (const auto& [after_ms, action] : lines)
        script += std::to_string(now_ms + after_ms) + " " + action + "\n";
    std::string error;
    ASSERT_TRUE(host_script_load(script, &error)) << error;
}

JoystickFaults& JoystickTest::faults() {
    return driver.faults;
}

bool JoystickTest::lcd_shows(int x, int y, const char* text) {
    const std::vector<uint32_t> lcd = host_lcd();
    auto is_text = [&lcd](int px, int py) {
        return px >= 0 && py >= 0 && px < HOST_LCD_WIDTH && py < HOST_LCD_HEIGHT &&
               lcd[static_cast<size_t>(py) * HOST_LCD_WIDTH + px] == 0xFFFFFF;
    };
    // Reads just as many characters as the text has, so longer text on the screen that begins with
    // it matches too. Pixels count when they are pure white, and positions off the LCD count as
    // unlit.
    return menu_text_at(is_text, x, y, static_cast<int>(std::strlen(text))) == text;
}
