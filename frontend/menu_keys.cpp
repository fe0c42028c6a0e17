/*
 * Turns the handheld's buttons and USB joystick 1 into the key state of one menu frame. A screen
 * calls menu_keys_start once and menu_keys_read at the start of each frame, and copies now to
 * previous itself at the end. The counts kept in held_frames are what MenuKeys::moves bases its
 * repeat on.
 */
#include "frontend/menu_keys.h"

#include <algorithm>

#include "frontend/run_state.h"
#include "frontend/usbjoy.h"

// Far beyond the repeat delay; a key held for hours stays there.
constexpr int HELD_FRAMES_MAX = 1 << 20;

bool MenuKeys::move_key_held(MenuMoveKey key) const {
    // Indexed by MenuMoveKey, so the order must match its first six values; the switch keeps the
    // others away from the table.
    static const HwButtons buttons[] = {HW_BUTTON_UP,    HW_BUTTON_DOWN, HW_BUTTON_LEFT,
                                        HW_BUTTON_RIGHT, HW_BUTTON_L,    HW_BUTTON_R};
    switch (key) {
    case MENU_MOVE_JOY_UP: return joy_up;
    case MENU_MOVE_JOY_DOWN: return joy_down;
    case MENU_MOVE_JOY_LEFT: return joy_left;
    case MENU_MOVE_JOY_RIGHT: return joy_right;
    case MENU_MOVE_KEY_COUNT: return false;
    default: return held(buttons[key]);
    }
}

void menu_keys_start(MenuKeys* keys, unsigned frame_ms) {
    *keys = MenuKeys{};
    // Rounded up to whole frames, and frame_ms must not be 0. Frames of 50 ms give 6, so a held
    // key acts in frame 1 and again from frame 7.
    keys->repeat_after_frames = static_cast<int>((MENU_REPEAT_DELAY_MS + frame_ms - 1) / frame_ms);
    keys->previous = hw_read_buttons();
}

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
    // Runs after the readings above, which move_key_held uses.
    for (int key = 0; key < MENU_MOVE_KEY_COUNT; key++) {
        int& frames = keys->held_frames[key];
        frames = keys->move_key_held(static_cast<MenuMoveKey>(key)) ? std::min(frames + 1, HELD_FRAMES_MAX) : 0;
    }
}
