// The input poll after every emulated frame: the hotkeys first, then the
// players' pads (the handheld's buttons or a USB joystick) into pad_input.
#pragma once

#include "handheld/hw_buttons.h"

extern HwButtons buttons_now;   // this poll's buttons
extern HwButtons buttons_prev;  // the previous poll's

// Hotkeys, all HwButtons masks.
constexpr HwButtons HOTKEY_QUIT = HW_BUTTON_L | HW_BUTTON_R;
constexpr HwButtons HOTKEY_RESET = HW_BUTTON_A | HW_BUTTON_Y | HW_BUTTON_R;
constexpr HwButtons HOTKEY_SHIFT = HW_BUTTON_SELECT | HW_BUTTON_STICK;

// 0 when the player leaves the game, 1 to go on.
int poll_input();
