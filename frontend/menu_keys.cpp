#include "frontend/menu_keys.h"

#include "frontend/run_state.h"
#include "frontend/usbjoy.h"

void menu_keys_read(MenuKeys* keys) {
    keys->now = hw_read_buttons();
    UsbJoystick* joystick = usb_joysticks[0];
    usbjoy_update(joystick);
    // Only a reading of 1 counts: 0 is released, -1 no joystick or no such key.
    keys->joy_up = usbjoy_direction(0, joystick) == 1;
    keys->joy_down = usbjoy_direction(1, joystick) == 1;
    keys->joy_left = usbjoy_direction(2, joystick) == 1;
    keys->joy_right = usbjoy_direction(3, joystick) == 1;
    keys->joy_button0 = usbjoy_button(0, joystick) == 1;
    keys->joy_button1 = usbjoy_button(1, joystick) == 1;
}
