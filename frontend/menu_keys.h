// The keys of one menu frame: the handheld's buttons and USB joystick 1,
// which mirrors them. A key is newly pressed when it is held and the whole
// button word differs from the previous frame's of the same screen.
#pragma once

#include "handheld/hw_buttons.h"

// The keys that move a cursor or a page. Held on, one acts in the first
// frame that reads it and again only once it has been held for the repeat
// delay, from then on in every frame: a short press moves by one.
enum MenuMoveKey {
    MENU_MOVE_UP,
    MENU_MOVE_DOWN,
    MENU_MOVE_LEFT,
    MENU_MOVE_RIGHT,
    MENU_MOVE_L,
    MENU_MOVE_R,
    MENU_MOVE_JOY_UP,
    MENU_MOVE_JOY_DOWN,
    MENU_MOVE_JOY_LEFT,
    MENU_MOVE_JOY_RIGHT,
    MENU_MOVE_KEY_COUNT
};
constexpr unsigned MENU_REPEAT_DELAY_MS = 300;

struct MenuKeys {
    HwButtons now;       // this frame's buttons
    HwButtons previous;  // the previous frame's, kept by the screen
    bool joy_up, joy_down, joy_left, joy_right;
    bool joy_button0, joy_button1;
    int held_frames[MENU_MOVE_KEY_COUNT];  // frames in a row read with the key held, this one included
    int repeat_after_frames;               // the repeat delay in the screen's frames; 0: no repeat

    bool held(HwButtons keys) const { return (now & keys) == keys; }
    bool held_any(HwButtons keys) const { return (now & keys) != 0; }
    bool pressed(HwButtons key) const { return held(key) && now != previous; }
    bool move_key_held(MenuMoveKey key) const;
    // Whether a movement key acts in this frame (the repeat rule above).
    bool moves(MenuMoveKey key) const {
        const int frames = held_frames[key];
        return move_key_held(key) &&
               (frames <= 1 || (repeat_after_frames > 0 && frames > repeat_after_frames));
    }
};

constexpr HwButtons MENU_UP_DOWN = HW_BUTTON_UP | HW_BUTTON_DOWN;
constexpr HwButtons MENU_LEFT_RIGHT = HW_BUTTON_LEFT | HW_BUTTON_RIGHT;

// A screen's keys as it opens, with frames of `frame_ms`: nothing counted as
// held yet, and the buttons held now as the previous word.
void menu_keys_start(MenuKeys* keys, unsigned frame_ms);
// Reads the buttons and updates joystick 1; `previous` is left as it was.
void menu_keys_read(MenuKeys* keys);
