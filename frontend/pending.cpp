// Stand-ins for the units not written yet: the ROM browser, which ends the
// program with a note, the USB joysticks, of which none is ever opened, and
// the input configuration, which changes nothing.
#include <cstdio>
#include <cstdlib>

#include "frontend/front_menu.h"
#include "frontend/input_config.h"
#include "frontend/run_state.h"
#include "frontend/usbjoy.h"

int front_menu() {
    std::fprintf(stderr,
                 "tolvern: the ROM browser is not built yet (ROM directory %s); start a game with: tolvern IMAGE\n",
                 rom_dir);
    std::exit(EXIT_FAILURE);
}

UsbJoystick* usbjoy_open(int) { return nullptr; }
int usbjoy_update(UsbJoystick*) { return -1; }
int usbjoy_direction(int, UsbJoystick*) { return -1; }
int usbjoy_button(int, UsbJoystick*) { return -1; }

void input_config_menu() {}
void remap_buttons(int, int) {}
