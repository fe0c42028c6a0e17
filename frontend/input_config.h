// The "CONFIGURE INPUT" screen of the option menu and the button remap
// screens it opens: which device each player uses, and which buttons play
// which role. Results land in settings.players, in memory only.
#pragma once

#include "handheld/hw_buttons.h"

// Device index of the screens: 0 the handheld's pad, 1 to 4 USB joystick k,
// -1 none (player 2 only).
constexpr int INPUT_DEVICE_NONE = -1;
constexpr int INPUT_DEVICE_PAD = 0;
constexpr int INPUT_DEVICE_JOYSTICKS = 4;

void input_config_menu();
// The remap screen of player 0 or 1 on device 0 (pad) or 1 to 4 (joystick).
void remap_buttons(int device, int player);

// The name the remap screen shows for a button mask; "" for any other value.
const char* button_name(HwButtons mask);
// The one mask a button word gives, by priority: A, B, X, Y, L, R, stick
// click, UP, DOWN, LEFT, RIGHT, SELECT, else the word's START bit (0 when
// START is not held either).
HwButtons button_pick(HwButtons word);
