// The option menu: the settings of the game chosen in the browser, row by
// row, then play, back to the browser, or leave. Its rows' value rules and
// its cursor table are pure functions of the values.
#pragma once

#include "frontend/settings.h"

// What the browser and the option menu share while the menu runs.
struct MenuSession {
    Settings defaults;   // the template: "data/default.cfg"
    int key_delay;       // frames before the option menu takes keys
    int joy_open_latch;  // set when an entry is opened; cleared once joystick button 0 is up
    int joy_back_latch;  // set when the option menu goes back; cleared once button 1 is up
};

constexpr int MENU_KEY_DELAY_FRAMES = 5;

enum OptionMenuResult {
    OPTION_MENU_PLAY,   // rom_path, cart_name and settings are ready; the file follows the load
    OPTION_MENU_BACK,   // to the browser
    OPTION_MENU_LEAVE,  // end the program
};

// The option menu for `name` in rom_dir (the path fits rom_path). Also clears
// the joystick latches as their buttons are released.
OptionMenuResult option_menu(MenuSession* session, const char* name);

// cart_name for a file of the browser: its title in the database (by the
// CRC-32 of the whole file), else the name without its last extension.
void option_cart_name(const char* path, const char* name);

// The rows' values; `step` is -1 for A (previous) and +1 for B (next).
int option_cpu_step(int mhz, int step);          // through the CPU list; other values stay
float option_z80_step(float speed, int step);    // 0.1 to 2.0, round
int option_toggle(int value);                    // 0 -> 1, anything else -> 0
int option_region_step(int index, int step);     // export x 2 + PAL, 0 to 3 round
const char* option_region_text(int index);
int option_rate_step(int rate);                  // 22050 <-> 44100
int option_fm_step(int fm, int step);            // 0 to 2 round
const char* option_fm_text(int fm);
// The cursor's row (its y) after UP (step -1) or DOWN (+1), and its x.
int option_cursor_step(int y, int step);
int option_cursor_x(int y);
