/*
 * Turns one reading of the handheld's buttons into hotkey actions and into the pad state in
 * pad_input. poll_input takes the reading into buttons_now, and the helpers compare it with
 * buttons_prev, so the old word may be replaced only after the hotkeys have run. The pads come
 * last and are built from the same word, so a button used in a hotkey still reaches the game if a
 * player has it mapped. The result goes into game_running, which ends the game loop when it is 0.
 */
#include "frontend/input.h"

#include "frontend/battery.h"
#include "frontend/osd.h"
#include "frontend/run_state.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "frontend/usbjoy.h"
#include "handheld/hw_power.h"
#include "machine/machine.h"
#include "machine/state.h"

HwButtons buttons_now;
HwButtons buttons_prev;

constexpr int SAVE_SLOTS = 10;
constexpr int PLAYERS = 2;

static bool held(HwButtons keys) { return (buttons_now & keys) == keys; }
static bool held_any(HwButtons keys) { return (buttons_now & keys) != 0; }
// A key counts as newly pressed while held when the whole button word changed.
static bool pressed(HwButtons key) { return held(key) && buttons_now != buttons_prev; }

static void hotkeys_shifted() {
    if (pressed(HW_BUTTON_L)) osd_message_set(state_save_slot() ? OSD_STATE_SAVED : OSD_SAVE_FAILED);
    if (pressed(HW_BUTTON_R)) osd_message_set(state_load_slot() ? OSD_STATE_LOADED : OSD_LOAD_FAILED);
    if (pressed(HW_BUTTON_VOLUME_DOWN)) {
        // The slots wrap at both ends: down from 0 gives 9, and up from 9 gives 0.
        save_slot = save_slot == 0 ? SAVE_SLOTS - 1 : save_slot - 1;
        osd_message_set(OSD_SLOT_CHANGED);
    }
    if (pressed(HW_BUTTON_VOLUME_UP)) {
        save_slot = (save_slot + 1) % SAVE_SLOTS;
        osd_message_set(OSD_SLOT_CHANGED);
    }
    // Either shift key reaches the actions above; the two below need SELECT itself.
    if (!held(HW_BUTTON_SELECT)) return;
    if (pressed(HW_BUTTON_Y)) fps_display_on = fps_display_on == 0 ? 1 : 0;
    if (pressed(HW_BUTTON_A)) battery_icon_toggle();
}

// Held down, the volume keys step the volume at every poll.
static void volume_keys() {
    if (held(HW_BUTTON_VOLUME_UP) && volume <= VOLUME_MAX - 1) {
        volume++;
        hw_set_volume(volume, volume);
    }
    if (held(HW_BUTTON_VOLUME_DOWN) && volume > 0) {
        volume--;
        hw_set_volume(volume, volume);
    }
}

static int joystick_reads_pressed(int result) { return result == 1; }

static void player_pad(int player) {
    // The key fields hold button masks while use_joystick is 0, and joystick button numbers
    // otherwise.
    const PlayerKeys& keys = settings.players[player];
    int& pad = pad_input.pad[player];
    bool pause_held;
    if (keys.use_joystick == 0) {
        const struct {
            uint32_t mask;
            int bit;
        } map[] = {{keys.right, PAD_RIGHT}, {keys.left, PAD_LEFT},       {keys.up, PAD_UP},
                   {keys.down, PAD_DOWN},   {keys.button2, PAD_BUTTON2}, {keys.button1, PAD_BUTTON1}};
        for (const auto& key : map)
            if (buttons_now & key.mask) pad |= key.bit;
        pause_held = (buttons_now & keys.pause) != 0;
    } else {
        UsbJoystick* joystick = front_joystick(keys.joystick);
        // The update comes before the table, whose initialisers take their readings at once.
        usbjoy_update(joystick);
        const struct {
            int reading;
            int bit;
        } map[] = {{usbjoy_direction(3, joystick), PAD_RIGHT},
                   {usbjoy_direction(2, joystick), PAD_LEFT},
                   {usbjoy_direction(0, joystick), PAD_UP},
                   {usbjoy_direction(1, joystick), PAD_DOWN},
                   {usbjoy_button(static_cast<int>(keys.button2), joystick), PAD_BUTTON2},
                   {usbjoy_button(static_cast<int>(keys.button1), joystick), PAD_BUTTON1}};
        for (const auto& key : map)
            if (joystick_reads_pressed(key.reading)) pad |= key.bit;
        pause_held = joystick_reads_pressed(usbjoy_button(static_cast<int>(keys.pause), joystick));
    }
    if (player != 0) return;  // player 2's pause key does nothing
    // The same key gives START on a console with the Game Gear bit and PAUSE on the others.
    const int pause_bit = (machine.console & CONSOLE_GG_BIT) ? SYSTEM_START : SYSTEM_PAUSE;
    if (pause_held) pad_input.system |= pause_bit;
    else pad_input.system &= ~pause_bit;
}

int poll_input() {
    // player_pad only sets direction and button bits, so without this clearing a released key
    // would stay pressed.
    pad_input.pad[0] = pad_input.pad[1] = 0;
    pad_input.system = 0;
    pad_input.analog[0] = pad_input.analog[1] = 0x7F;
    buttons_now = hw_read_buttons();
    int result = 1;
    // Quitting does not cut the poll short: the other hotkeys and the pads are still handled.
    if (held(HOTKEY_QUIT)) {
        result = 0;
        fps_display_on = 0;
    }
    // A reset acts once per press, and keeps what the game saved in its
    // battery RAM as a power-off would.
    if (held(HOTKEY_RESET) && (buttons_prev & HOTKEY_RESET) != HOTKEY_RESET) {
        if (!machine_power_off()) osd_message_set(OSD_SAVE_RAM_FAILED);
        machine_reset();
    }
    // The volume keys choose the save slot while a shift key is held, so the volume must stay
    // untouched then.
    if (held_any(HOTKEY_SHIFT)) hotkeys_shifted();
    else volume_keys();
    buttons_prev = buttons_now;
    for (int i = 0; i < settings.player_count && i < PLAYERS; i++) player_pad(i);
    return result;
}
