#include "frontend/usbjoy.h"

#include <fcntl.h>
#include <linux/joystick.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "frontend/run_state.h"
#include "handheld/hw_platform.h"
#include "handheld/hw_timer.h"

constexpr int EVENT_TYPE_BUTTON = 1;
constexpr int EVENT_TYPE_AXIS = 2;
constexpr int EVENT_INITIAL_STATE = 0x80; // the state a device reports when opened
constexpr unsigned WAIT_POLL_MS = 1;

// The joystick module is loaded once per run, by the first open.
static bool joystick_module_loaded;

UsbJoystick* usbjoy_open(int n) {
    if (!joystick_module_loaded) {
        joystick_module_loaded = true;
        hw_platform->system("insmod joydev");
    }
    if (n < 1 || n > FRONT_JOYSTICKS) return nullptr;
    char path[USBJOY_PATH_BYTES];
    std::snprintf(path, sizeof path, "/dev/input/js%d", n - 1);
    // Descriptor 0 is as good as any other: only a negative one failed.
    const int fd = hw_platform->open(path, O_RDONLY);
    if (fd < 0) return nullptr;
    UsbJoystick* joy = new (std::nothrow) UsbJoystick{};
    if (joy == nullptr) {
        hw_platform->close(fd);
        return nullptr;
    }
    joy->fd = fd;
    hw_platform->fcntl(fd, F_SETFL, O_NONBLOCK);
    if (hw_platform->ioctl(fd, JSIOCGNAME(USBJOY_NAME_BYTES), joy->name) < 0) joy->name[0] = '\0';
    joy->name[USBJOY_NAME_BYTES - 1] = '\0';
    std::memcpy(joy->path, path, sizeof path);
    uint8_t count = 0;
    if (hw_platform->ioctl(fd, JSIOCGBUTTONS, &count) >= 0) joy->button_count = count;
    count = 0;
    if (hw_platform->ioctl(fd, JSIOCGAXES, &count) >= 0) joy->axis_count = count;
    return joy;
}

int usbjoy_close(UsbJoystick* joy) {
    if (joy == nullptr) return -1;
    hw_platform->close(joy->fd);
    delete joy;
    return 0;
}

// Axis 0 moves left and right, axis 1 up and down. Any value away from 0
// presses its side without releasing the other: only 0 releases. There is
// no dead zone.
static void axis_moved(int value, int* negative_side, int* positive_side) {
    if (value == 0)
        *negative_side = *positive_side = 0;
    else if (value < 0)
        *negative_side = 1;
    else
        *positive_side = 1;
}

// Presses seen within one read, so that a press let go before the read is
// not lost.
struct JoyPresses {
    int buttons[USBJOY_BUTTONS_KEPT];
    int up, down, left, right;
};

static void apply_event(UsbJoystick* joy, const uint8_t* event, JoyPresses* seen) {
    const int value = static_cast<int16_t>(event[4] | event[5] << 8);
    const int type = event[6] & ~EVENT_INITIAL_STATE;
    const int number = event[7];
    if (type == EVENT_TYPE_BUTTON) {
        if (number < USBJOY_BUTTONS_KEPT) {
            joy->device_buttons[number] = value;
            if (value == 1) seen->buttons[number] = 1;
        }
    } else if (type == EVENT_TYPE_AXIS) {
        if (number == 0)
            axis_moved(value, &joy->device_left, &joy->device_right);
        else if (number == 1)
            axis_moved(value, &joy->device_up, &joy->device_down);
        seen->up |= joy->device_up;
        seen->down |= joy->device_down;
        seen->left |= joy->device_left;
        seen->right |= joy->device_right;
    }
}

// What the reads report: the device's states, and what was pressed in this read.
static void report_states(UsbJoystick* joy, const JoyPresses& seen) {
    for (int i = 0; i < USBJOY_BUTTONS_KEPT; i++)
        joy->buttons[i] = seen.buttons[i] ? 1 : joy->device_buttons[i];
    joy->up = joy->device_up | seen.up;
    joy->down = joy->device_down | seen.down;
    joy->left = joy->device_left | seen.left;
    joy->right = joy->device_right | seen.right;
}

static void release_all(UsbJoystick* joy) {
    std::memset(joy->buttons, 0, sizeof joy->buttons);
    std::memset(joy->device_buttons, 0, sizeof joy->device_buttons);
    joy->up = joy->down = joy->left = joy->right = 0;
    joy->device_up = joy->device_down = joy->device_left = joy->device_right = 0;
    joy->partial_bytes = 0;
}

int usbjoy_update(UsbJoystick* joy) {
    if (joy == nullptr) return -1;
    // An event cut short by the previous read is completed by this one.
    uint8_t bytes[USBJOY_READ_BYTES];
    const int kept = joy->partial_bytes;
    std::memcpy(bytes, joy->partial, static_cast<size_t>(kept));
    const ssize_t got =
        hw_platform->read(joy->fd, bytes + kept, sizeof bytes - static_cast<size_t>(kept));
    if (got <= 0) {
        // Nothing pending is no failure; an error or the end of the device is.
        joy->read_failed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        // A joystick unplugged never reports its releases: all read released.
        if (joy->read_failed)
            release_all(joy);
        else
            report_states(joy, JoyPresses{});  // a flick seen by the last read is let go now
        return 0;
    }
    joy->read_failed = 0;
    const int total = kept + static_cast<int>(got);
    int at = 0;
    JoyPresses seen{};
    for (; total - at >= USBJOY_EVENT_BYTES; at += USBJOY_EVENT_BYTES)
        apply_event(joy, bytes + at, &seen);
    report_states(joy, seen);
    joy->partial_bytes = total - at;
    std::memcpy(joy->partial, bytes + at, static_cast<size_t>(joy->partial_bytes));
    return static_cast<int>(got);
}

int usbjoy_direction(int i, UsbJoystick* joy) {
    if (joy == nullptr) return -1;
    switch (i) {
    case 0: return joy->up;
    case 1: return joy->down;
    case 2: return joy->left;
    case 3: return joy->right;
    default: return -1;
    }
}

int usbjoy_button(int i, UsbJoystick* joy) {
    if (joy == nullptr || i < 0 || i >= joy->button_count) return -1;
    // The record keeps 32 buttons; a device may report up to 255.
    return i < USBJOY_BUTTONS_KEPT ? joy->buttons[i] : 0;
}

int usbjoy_read_failed(UsbJoystick* joy) {
    return joy == nullptr || joy->read_failed ? 1 : 0;
}

int usbjoy_highest_held(UsbJoystick* joy) {
    for (int i = usbjoy_button_count(joy) - 1; i >= 0; i--)
        if (usbjoy_button(i, joy) == 1) return i;
    return -1;
}

const char* usbjoy_name(UsbJoystick* joy) {
    return joy != nullptr ? joy->name : nullptr;
}
const char* usbjoy_path(UsbJoystick* joy) {
    return joy != nullptr ? joy->path : nullptr;
}
int usbjoy_button_count(UsbJoystick* joy) {
    return joy != nullptr ? joy->button_count : 0;
}
int usbjoy_axis_count(UsbJoystick* joy) {
    return joy != nullptr ? joy->axis_count : 0;
}

int usbjoy_wait_button(int i) {
    if (i < 0 || i >= FRONT_JOYSTICKS) return -1;
    UsbJoystick* joy = usb_joysticks[i];
    if (usbjoy_button_count(joy) == 0) return -1;
    for (;;) {
        usbjoy_update(joy);
        if (usbjoy_read_failed(joy)) return -1;
        const int held = usbjoy_highest_held(joy);
        if (held >= 0) return held;
        // A short wait on the timer between polls: still a busy wait.
        hw_delay_ms(WAIT_POLL_MS);
    }
}
