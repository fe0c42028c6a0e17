// Stand-ins for the units not written yet: the USB joysticks, of which none
// is ever opened, and the input configuration, which changes nothing.
#include "frontend/input_config.h"
#include "frontend/usbjoy.h"

UsbJoystick* usbjoy_open(int) { return nullptr; }
int usbjoy_update(UsbJoystick*) { return -1; }
int usbjoy_direction(int, UsbJoystick*) { return -1; }
int usbjoy_button(int, UsbJoystick*) { return -1; }

void input_config_menu() {}
void remap_buttons(int, int) {}
