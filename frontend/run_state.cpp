/*
 * Holds the front end's shared state and translates joystick handles, which count from 1, into
 * table entries, which count from 0.
 */
#include "frontend/run_state.h"

int game_running = 1;
int frames_drawn;
UsbJoystick* usb_joysticks[FRONT_JOYSTICKS];
int touchscreen_model;
int ram_tweak_enabled;
int volume = 100;
char start_dir[FRONT_PATH_BYTES];
char rom_dir[FRONT_PATH_BYTES];
int browser_top;
int browser_row;

UsbJoystick* front_joystick(uint32_t handle) {
    if (handle < 1 || handle > FRONT_JOYSTICKS) return nullptr;
    return usb_joysticks[handle - 1];
}

uint32_t front_open_joysticks() {
    uint32_t open = 0;
    // With entries 0 and 2 open the result is 5.
    for (int i = 0; i < FRONT_JOYSTICKS; i++)
        if (usb_joysticks[i] != nullptr) open |= 1u << i;
    return open;
}
