// What the whole front end shares for a run: the flags found at start-up, the
// volume, the joysticks opened at start and the directories of menu mode.
#pragma once

#include <cstdint>

#include "machine/file_io.h"

struct UsbJoystick;

constexpr char TOLVERN_VERSION[] = "v0.6.4u";
constexpr int FRONT_PATH_BYTES = FILE_PATH_BYTES;  // start_dir, rom_dir and the "tolvern.cfg" path
constexpr int FRONT_JOYSTICKS = 4;
constexpr int VOLUME_MAX = 132;

extern int game_running;          // the game loop runs while nonzero
extern int frames_drawn;          // frames presented in the current game
extern UsbJoystick* usb_joysticks[FRONT_JOYSTICKS];  // "/dev/input/js0" to 3, none where absent
extern int touchscreen_model;     // 1: the touchscreen model (no battery indicator)
extern int ram_tweak_enabled;     // faster memory timings before each game
extern int volume;                // 0..VOLUME_MAX, given to the mixer by the volume keys
extern char start_dir[FRONT_PATH_BYTES];
extern char rom_dir[FRONT_PATH_BYTES];
extern int browser_top;
extern int browser_row;

// The joystick a player's settings name: handle k (1 to 4) is entry k - 1 of
// usb_joysticks; anything else is none.
UsbJoystick* front_joystick(uint32_t handle);
// Bit k - 1 set for each joystick k open in this run.
uint32_t front_open_joysticks();
