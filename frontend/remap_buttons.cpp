// The remap screens under "CONFIGURE INPUT": on the handheld's pad every
// role takes a button (one press, then its release is absorbed); on a USB
// joystick the two buttons and the pause key take a button number, the
// directions always coming from its axes.
#include <cstdio>

#include "frontend/artwork.h"
#include "frontend/input_config.h"
#include "frontend/menu_draw.h"
#include "frontend/run_state.h"
#include "frontend/settings.h"
#include "frontend/usbjoy.h"
#include "handheld/hw_display.h"
#include "handheld/hw_timer.h"

constexpr unsigned START_DELAY_MS = 300;
constexpr unsigned FRAME_MS = 50;
constexpr unsigned EVENT_DELAY_MS = 150;
constexpr unsigned PRESS_POLL_MS = 1;
constexpr int BAND_TOP = 132; // the rows the remap screens redraw, 132 to 206
constexpr int BAND_ROWS = 75;

// The pad reads this with nothing held when the upper bits of register
// 0x1186, which are not buttons, read as set: never a press.
constexpr HwButtons PAD_IDLE_WORD = 0xC0040000;
constexpr HwButtons LEAVE_KEYS = HW_BUTTON_SELECT | HW_BUTTON_START;
// Every contact of the pad: bits 0 to 15, the volume keys and the stick click.
constexpr HwButtons PAD_BUTTONS =
    0xFFFF | HW_BUTTON_VOLUME_DOWN | HW_BUTTON_VOLUME_UP | HW_BUTTON_STICK;
// The finished screen stays up this long, so that the last role's button
// can be read before the screen closes.
constexpr unsigned LAST_SCREEN_MS = 500;

struct ButtonNameEntry {
    HwButtons mask;
    const char* name;
};
static const ButtonNameEntry button_names[] = {
    {HW_BUTTON_UP, "UP"},
    {HW_BUTTON_LEFT, "LEFT"},
    {HW_BUTTON_DOWN, "DOWN"},
    {HW_BUTTON_RIGHT, "RIGHT"},
    {HW_BUTTON_START, "START"},
    {HW_BUTTON_SELECT, "SELECT"},
    {HW_BUTTON_L, "L"},
    {HW_BUTTON_R, "R"},
    {HW_BUTTON_A, "A"},
    {HW_BUTTON_B, "B"},
    {HW_BUTTON_X, "X"},
    {HW_BUTTON_Y, "Y"},
    {HW_BUTTON_STICK, "JOYCLICK"},
};

static const HwButtons pick_order[] = {
    HW_BUTTON_A,    HW_BUTTON_B,    HW_BUTTON_X,     HW_BUTTON_Y,
    HW_BUTTON_L,    HW_BUTTON_R,    HW_BUTTON_STICK, HW_BUTTON_UP,
    HW_BUTTON_DOWN, HW_BUTTON_LEFT, HW_BUTTON_RIGHT, HW_BUTTON_SELECT,
};

const char* button_name(HwButtons mask) {
    for (const ButtonNameEntry& entry : button_names)
        if (entry.mask == mask) return entry.name;
    return "";
}

HwButtons button_pick(HwButtons word) {
    for (HwButtons mask : pick_order)
        if (word & mask) return mask;
    return word & HW_BUTTON_START;
}

struct RemapRole {
    const char* prompt;
    int y;
    uint32_t PlayerKeys::*key;
};

// Role r of the pad is asked from state 2r + 1 on.
static const RemapRole pad_roles[] = {
    {"PRESS UP BUTTON:", 135, &PlayerKeys::up},
    {"PRESS DOWN BUTTON:", 145, &PlayerKeys::down},
    {"PRESS LEFT BUTTON:", 155, &PlayerKeys::left},
    {"PRESS RIGHT BUTTON:", 165, &PlayerKeys::right},
    {"PRESS BUTTON 1:", 175, &PlayerKeys::button1},
    {"PRESS BUTTON 2:", 185, &PlayerKeys::button2},
    {"PRESS PAUSE BUTTON:", 195, &PlayerKeys::pause},
};
constexpr int PAD_ROLES = sizeof pad_roles / sizeof pad_roles[0];
constexpr int PAD_LAST_STATE = 2 * PAD_ROLES + 1;
constexpr int PAD_PROMPT_X = 62;
constexpr int PAD_NAME_X = 218;

// Role r of a joystick is asked from state r + 1 on.
static const RemapRole joystick_roles[] = {
    {"PRESS BUTTON 1:", 175, &PlayerKeys::button1},
    {"PRESS BUTTON 2:", 185, &PlayerKeys::button2},
    {"PRESS PAUSE BUTTON:", 195, &PlayerKeys::pause},
};
constexpr int JOYSTICK_ROLES = sizeof joystick_roles / sizeof joystick_roles[0];
constexpr int JOYSTICK_PROMPT_X = 70;
constexpr int JOYSTICK_NUMBER_X = 220;

static void restore_band() {
    menu_blit(menu_background.data(), 0, BAND_TOP, 0, BAND_TOP, PICTURE_WIDTH, BAND_ROWS,
              PICTURE_WIDTH, PICTURE_HEIGHT);
}

static void draw_pad_roles(const PlayerKeys& keys, int state) {
    restore_band();
    for (int r = 0; r < PAD_ROLES && 2 * r + 1 <= state; r++) {
        menu_draw_text(menu_font.data(), PAD_PROMPT_X, pad_roles[r].y, pad_roles[r].prompt, 0);
        menu_draw_text(menu_font.data(), PAD_NAME_X, pad_roles[r].y,
                       button_name(keys.*pad_roles[r].key), 0);
    }
    hw_flip(0);
}

static void draw_joystick_roles(const PlayerKeys& keys, int state) {
    restore_band();
    for (int r = 0; r < JOYSTICK_ROLES && r + 1 <= state; r++) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", static_cast<int>(keys.*joystick_roles[r].key));
        menu_draw_text(menu_font.data(), JOYSTICK_PROMPT_X, joystick_roles[r].y,
                       joystick_roles[r].prompt, 0);
        menu_draw_text(menu_font.data(), JOYSTICK_NUMBER_X, joystick_roles[r].y, number, 0);
    }
    hw_flip(0);
}

// Odd states take the button of an event for their role, even states absorb
// the next event (the release); state 15 ends the screen. B, which opened
// the screen, may still be held: the first role waits until every button
// is released, so that its release is not taken for a press.
static void remap_pad(PlayerKeys& keys) {
    hw_delay_ms(START_DELAY_MS);
    HwButtons previous = hw_read_buttons();
    while (previous & PAD_BUTTONS) {
        draw_pad_roles(keys, 1);
        hw_delay_ms(FRAME_MS);
        previous = hw_read_buttons();
    }
    int state = 1;
    while (state < PAD_LAST_STATE) {
        const HwButtons word = hw_read_buttons();
        if (word != previous && word != PAD_IDLE_WORD) {
            if (state % 2 == 1) keys.*pad_roles[state / 2].key = button_pick(word);
            state++;
            hw_delay_ms(EVENT_DELAY_MS);
        }
        previous = word;
        draw_pad_roles(keys, state);
        hw_delay_ms(FRAME_MS);
    }
    hw_delay_ms(LAST_SCREEN_MS);
}

static bool leave_keys_held() {
    return (hw_read_buttons() & LEAVE_KEYS) == LEAVE_KEYS;
}

// A joystick that cannot give a button any more (none reported, reads
// failing) or SELECT+START on the pad ends the wait: -1.
static int wait_for_press(UsbJoystick* joy) {
    for (;;) {
        if (usbjoy_button_count(joy) == 0 || usbjoy_read_failed(joy) || leave_keys_held())
            return -1;
        const int held = usbjoy_highest_held(joy);
        if (held >= 0) return held;
        hw_delay_ms(PRESS_POLL_MS);
        usbjoy_update(joy);
    }
}

// Each role waits for every button to be released, then takes the
// highest-numbered button pressed. The screen ends with what is stored so
// far when the joystick cannot go on or SELECT+START is held.
static void remap_joystick(UsbJoystick* joy, PlayerKeys& keys) {
    hw_delay_ms(START_DELAY_MS);
    int state = 1;
    bool waiting_for_release = true;
    while (state <= JOYSTICK_ROLES) {
        usbjoy_update(joy);
        if (usbjoy_read_failed(joy) || leave_keys_held()) return;
        if (waiting_for_release) {
            waiting_for_release = usbjoy_highest_held(joy) >= 0;
        } else {
            const int button = wait_for_press(joy);
            if (button < 0) return;
            keys.*joystick_roles[state - 1].key = static_cast<uint32_t>(button);
            hw_delay_ms(EVENT_DELAY_MS);
            state++;
            waiting_for_release = true;
        }
        draw_joystick_roles(keys, state);
        hw_delay_ms(FRAME_MS);
    }
    hw_delay_ms(LAST_SCREEN_MS);
}

void remap_buttons(int device, int player) {
    if (player < 0 || player > 1) return;
    PlayerKeys& keys = settings.players[player];
    if (device == INPUT_DEVICE_PAD)
        remap_pad(keys);
    else if (device >= 1 && device <= INPUT_DEVICE_JOYSTICKS)
        remap_joystick(usb_joysticks[device - 1], keys);
}
