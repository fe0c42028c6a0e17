// USB joysticks ("/dev/input/js0" to 3), as the in-game poll and start-up use
// them. Results: 1 pressed, 0 released, -1 no such button or no joystick.
#pragma once

struct UsbJoystick;

// Joystick n (1 to 4), or none when its device cannot be opened.
UsbJoystick* usbjoy_open(int n);
// Reads the pending events; -1 without a joystick.
int usbjoy_update(UsbJoystick* joy);
// i: 0 up, 1 down, 2 left, 3 right.
int usbjoy_direction(int i, UsbJoystick* joy);
int usbjoy_button(int i, UsbJoystick* joy);
