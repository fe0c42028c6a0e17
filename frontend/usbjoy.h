// USB joysticks ("/dev/input/js0" to 3) through the Linux joystick interface:
// opened once at start, read without blocking, their last button and
// direction states kept. Results: 1 pressed, 0 released, -1 no such button or
// no joystick.
#pragma once

#include <cstdint>

constexpr int USBJOY_NAME_BYTES = 128;
constexpr int USBJOY_PATH_BYTES = 128;
constexpr int USBJOY_BUTTONS_KEPT = 32; // higher button numbers read as released
constexpr int USBJOY_EVENT_BYTES = 8;   // time (u32), value (s16), type (u8), number (u8)
constexpr int USBJOY_READ_BYTES = 256;  // one read takes at most 32 events

struct UsbJoystick {
    int fd; // read-only, non-blocking
    char name[USBJOY_NAME_BYTES];
    char path[USBJOY_PATH_BYTES];
    int button_count; // as the device reports it, 0 to 255
    int axis_count;
    // What the reads report: the device's states, except that a press let go
    // within one read still reads pressed until the next read.
    int buttons[USBJOY_BUTTONS_KEPT];
    int up, down, left, right; // from axes 1 and 0
    // The device's own states, as its events leave them.
    int device_buttons[USBJOY_BUTTONS_KEPT];
    int device_up, device_down, device_left, device_right;
    // The start of an event that a read cut short, completed by the next read.
    uint8_t partial[USBJOY_EVENT_BYTES];
    int partial_bytes;
    int read_failed; // the last read failed (a joystick unplugged), not merely found nothing
};

// Joystick n (1 to 4, "/dev/input/js<n-1>"), or none when its device cannot
// be opened. The first call of a run loads the joystick kernel module.
UsbJoystick* usbjoy_open(int n);
// -1 without a joystick; 0 when the joystick is none.
int usbjoy_close(UsbJoystick* joy);

// Reads the pending events: -1 without a joystick, 0 when nothing could be
// read (with nothing pending the states stay; a read that fails, as an
// unplugged joystick's do, releases every button and direction), otherwise
// the bytes read. A press and its release in one read (a flick shorter than
// the time between reads) read pressed until the next read.
int usbjoy_update(UsbJoystick* joy);
// i: 0 up, 1 down, 2 left, 3 right; -1 for another i or without a joystick.
int usbjoy_direction(int i, UsbJoystick* joy);
// Button i below the device's button count; -1 otherwise.
int usbjoy_button(int i, UsbJoystick* joy);
// 1 when the last read failed or there is no joystick: it will not report a
// press any more.
int usbjoy_read_failed(UsbJoystick* joy);
// The highest-numbered button that reads 1, or -1 when none does.
int usbjoy_highest_held(UsbJoystick* joy);

const char* usbjoy_name(UsbJoystick* joy); // none without a joystick
const char* usbjoy_path(UsbJoystick* joy);
int usbjoy_button_count(UsbJoystick* joy); // 0 without a joystick
int usbjoy_axis_count(UsbJoystick* joy);

// The highest button held on the joystick in entry i of usb_joysticks, once
// one is pressed; -1 when none can ever be: no such joystick, no buttons, or
// its reads fail.
int usbjoy_wait_button(int i);
