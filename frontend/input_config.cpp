// The "CONFIGURE INPUT" screen: a device for each player (the handheld's pad
// or one of the USB joysticks, never the same for both), and the way into
// the remap screen of each.
#include "frontend/input_config.h"

#include <iterator>

#include "frontend/artwork.h"
#include "frontend/menu_draw.h"
#include "frontend/menu_keys.h"
#include "frontend/run_state.h"
#include "frontend/settings.h"
#include "frontend/usbjoy.h"
#include "handheld/hw_display.h"
#include "handheld/hw_timer.h"

constexpr unsigned FRAME_MS = 75;
constexpr int PLAYERS = 2;
constexpr int DEVICE_CHOICES = INPUT_DEVICE_JOYSTICKS + 1; // the pad and four joysticks

// The cursor's rows, in screen order; UP and DOWN wrap round them.
enum CursorRow { ROW_P1_INPUT, ROW_P1_REMAP, ROW_P2_INPUT, ROW_P2_REMAP, CURSOR_ROWS };
constexpr int ROW_Y[CURSOR_ROWS] = {75, 85, 105, 115};
constexpr int CURSOR_X[CURSOR_ROWS] = {16, 96, 16, 96};
constexpr int LABEL_X = 32;
constexpr int VALUE_X = 112;

constexpr char PAD_NAME[] = "GP2X JOYSTICK";

struct InputConfigScreen {
    int device[PLAYERS]; // shown: INPUT_DEVICE_* or joystick k
    // The device whose meaning the player's key fields hold (a mask for the
    // pad, a button number for a joystick); at the start the settings' own.
    int keys_device[PLAYERS];
    // Cycled or remapped here: only such a player's settings are stored.
    bool touched[PLAYERS];
    int row;
    // B or joystick right opened this screen: still held, it changes no row
    // until it has been let go.
    bool opening_key_held;
};
static InputConfigScreen input_config;

static UsbJoystick* joystick_of(int device) {
    return device >= 1 && device <= INPUT_DEVICE_JOYSTICKS ? usb_joysticks[device - 1] : nullptr;
}

static bool any_joystick_open() {
    for (UsbJoystick* joy : usb_joysticks)
        if (joy != nullptr) return true;
    return false;
}

static bool device_usable(int device, int other_player) {
    if (device == other_player) return false;
    return device == INPUT_DEVICE_PAD || joystick_of(device) != nullptr;
}

// The next device the other player does not have; player 2 leaves "none"
// for good once it cycles.
static int next_device(int current, int other_player) {
    int next = current;
    for (int step = 0; step < DEVICE_CHOICES; step++) {
        next = (next + 1) % DEVICE_CHOICES;
        if (device_usable(next, other_player)) return next;
    }
    return current;
}

// The device the settings give a player: player 2 of a one-player setting
// and a joystick flag without a joystick read as none.
static int device_in_settings(int player) {
    const PlayerKeys& keys = settings.players[player];
    if (player == 1 && settings.player_count < 2) return INPUT_DEVICE_NONE;
    if (keys.use_joystick == 0) return INPUT_DEVICE_PAD;
    if (keys.joystick >= 1 && keys.joystick <= INPUT_DEVICE_JOYSTICKS)
        return static_cast<int>(keys.joystick);
    return INPUT_DEVICE_NONE;
}

// What the screen shows for a device from the settings: a joystick that is
// not open (for player 1 also none) as the next usable device, as cycling
// gives, or none when there is no such device.
static int device_shown(int player, int device, int other_player) {
    if (device == INPUT_DEVICE_PAD || joystick_of(device) != nullptr) return device;
    if (device == INPUT_DEVICE_NONE && player == 1) return device;
    const int next = next_device(device, other_player);
    return device_usable(next, other_player) ? next : INPUT_DEVICE_NONE;
}

// A player's keys take the defaults of the device when they were set for
// another one.
static void keys_follow_device(int player) {
    const int device = input_config.device[player];
    if (input_config.keys_device[player] == device || device == INPUT_DEVICE_NONE) return;
    if (device == INPUT_DEVICE_PAD)
        settings_pad_keys(&settings.players[player]);
    else
        settings_joystick_keys(&settings.players[player]);
    input_config.keys_device[player] = device;
}

// A joystick shows its own name, upper-cased for the font.
static const char* device_text(int device) {
    if (device == INPUT_DEVICE_NONE) return "NONE";
    if (device == INPUT_DEVICE_PAD) return PAD_NAME;
    const char* name = usbjoy_name(joystick_of(device));
    return name != nullptr ? name : "";
}

static void draw_screen() {
    const uint8_t* font = menu_font.data();
    menu_blit(menu_background.data(), 0, 0, 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, PICTURE_WIDTH,
              PICTURE_HEIGHT);
    menu_draw_text(font, 0, 45, "CONFIGURE INPUT", 1);
    menu_draw_text(font, 0, 53, "-------------", 1);
    menu_draw_text(font, LABEL_X, ROW_Y[ROW_P1_INPUT], "P1 INPUT:", 0);
    menu_draw_upper(font, VALUE_X, ROW_Y[ROW_P1_INPUT], device_text(input_config.device[0]), 0);
    menu_draw_text(font, VALUE_X, ROW_Y[ROW_P1_REMAP], "REMAP BUTTONS", 0);
    menu_draw_text(font, LABEL_X, ROW_Y[ROW_P2_INPUT], "P2 INPUT:", 0);
    menu_draw_upper(font, VALUE_X, ROW_Y[ROW_P2_INPUT], device_text(input_config.device[1]), 0);
    menu_draw_text(font, VALUE_X, ROW_Y[ROW_P2_REMAP], "REMAP BUTTONS", 0);
    menu_draw_text(font, CURSOR_X[input_config.row], ROW_Y[input_config.row], "->", 0);
    menu_draw_text(font, 0, 215, "-PRESS (SELECT) WHEN DONE-", 1);
    hw_flip(0);
}

// The remap screen redraws only its band of rows, over whatever the buffer
// it draws into last held: every buffer of the display ring gets this
// screen first, so the rows around the band stay still.
static void remap(int player) {
    const int device = input_config.device[player];
    if (device == INPUT_DEVICE_NONE) return;
    for (size_t i = 0; i < std::size(hw_rgb_layer.virt); i++)
        draw_screen();
    keys_follow_device(player);
    input_config.touched[player] = true;
    remap_buttons(device, player);
}

static void cycle(int player) {
    if (!any_joystick_open()) return;
    int* device = input_config.device;
    device[player] = next_device(device[player], device[1 - player]);
    input_config.touched[player] = true;
}

static void activate_row() {
    switch (input_config.row) {
    case ROW_P1_INPUT: cycle(0); break;
    case ROW_P1_REMAP: remap(0); break;
    case ROW_P2_INPUT: cycle(1); break;
    case ROW_P2_REMAP: remap(1); break;
    }
}

// Only a player cycled or remapped here changes; its keys follow its
// device. Player 2 on "none" keeps the joystick flag with no joystick: it
// reads no input in a game.
static void store_devices() {
    for (int player = 0; player < PLAYERS; player++) {
        if (!input_config.touched[player]) continue;
        PlayerKeys& keys = settings.players[player];
        const int device = input_config.device[player];
        if (player == 1 && device >= 0) settings.player_count = 2;
        keys_follow_device(player);
        if (device == INPUT_DEVICE_PAD) {
            keys.use_joystick = 0;
        } else {
            keys.joystick =
                device == INPUT_DEVICE_NONE ? PLAYER_NO_JOYSTICK : static_cast<uint32_t>(device);
            keys.use_joystick = 1;
        }
    }
}

void input_config_menu() {
    input_config = InputConfigScreen{};
    input_config.row = ROW_P1_INPUT;
    input_config.opening_key_held = true;
    for (int player = 0; player < PLAYERS; player++)
        input_config.keys_device[player] = device_in_settings(player);
    input_config.device[0] =
        device_shown(0, input_config.keys_device[0], input_config.keys_device[1]);
    input_config.device[1] = device_shown(1, input_config.keys_device[1], input_config.device[0]);
    MenuKeys keys{};
    for (;;) {
        menu_keys_read(&keys);
        if (keys.held(HW_BUTTON_SELECT) || keys.joy_button0) break;
        const bool sideways = keys.held_any(MENU_LEFT_RIGHT);
        if ((keys.held(HW_BUTTON_UP) && !sideways) || keys.joy_up)
            input_config.row = (input_config.row + CURSOR_ROWS - 1) % CURSOR_ROWS;
        if ((keys.held(HW_BUTTON_DOWN) && !sideways) || keys.joy_down)
            input_config.row = (input_config.row + 1) % CURSOR_ROWS;
        const bool activate =
            (keys.held(HW_BUTTON_B) && !keys.held_any(MENU_UP_DOWN)) || keys.joy_right;
        if (!keys.held(HW_BUTTON_B) && !keys.joy_right) input_config.opening_key_held = false;
        if (activate && !input_config.opening_key_held) activate_row();
        draw_screen();
        hw_delay_ms(FRAME_MS);
    }
    store_devices();
}
