// The keys of one menu frame: the handheld's buttons and USB joystick 1,
// which mirrors them. A key is newly pressed when it is held and the whole
// button word differs from the previous frame's of the same screen.
#pragma once

#include "handheld/hw_buttons.h"

struct MenuKeys {
    HwButtons now;       // this frame's buttons
    HwButtons previous;  // the previous frame's, kept by the screen
    bool joy_up, joy_down, joy_left, joy_right;
    bool joy_button0, joy_button1;

    bool held(HwButtons keys) const { return (now & keys) == keys; }
    bool held_any(HwButtons keys) const { return (now & keys) != 0; }
    bool pressed(HwButtons key) const { return held(key) && now != previous; }
};

constexpr HwButtons MENU_UP_DOWN = HW_BUTTON_UP | HW_BUTTON_DOWN;
constexpr HwButtons MENU_LEFT_RIGHT = HW_BUTTON_LEFT | HW_BUTTON_RIGHT;

// Reads the buttons and updates joystick 1; `previous` is left as it was.
void menu_keys_read(MenuKeys* keys);
