#include "frontend/option_menu.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/artwork.h"
#include "frontend/front_menu.h"
#include "frontend/input_config.h"
#include "frontend/marquee_select.h"
#include "frontend/menu_draw.h"
#include "frontend/menu_keys.h"
#include "frontend/osd.h"
#include "frontend/run_state.h"
#include "handheld/hw_display.h"
#include "handheld/hw_timer.h"
#include "machine/file_io.h"
#include "machine/rom.h"
#include "machine/romdb.h"
#include "machine/state.h"

constexpr unsigned OPTION_FRAME_MS = 75;
constexpr int LABEL_X = 70;
constexpr int VALUE_X = 210;
constexpr int CURSOR_X = 54;
constexpr int FIRST_ROW = 61;
constexpr int ROW_INPUT = 181;
constexpr int ROW_MARQUEE = 191;
constexpr uint8_t CLEAR_COLOUR = 2;  // the screen before the game draws
constexpr int SETTINGS_PATH_BYTES = FILE_PATH_BYTES;  // "data/<game>.cfg"
constexpr char DEFAULTS_FILE[] = "data/default.cfg";

struct OptionMenuState {
    char path[ROM_PATH_BYTES];  // the chosen file in rom_dir
    int region_index;           // export_region x 2 + pal, kept while the menu is open
    int cursor_y;
    bool defaults_fault_said;  // the save-defaults keys are held and their failure is on stderr
    // The game's settings as play was chosen, kept for its file until the
    // image is known to load.
    bool settings_pending;
    Settings played;
    char settings_path[SETTINGS_PATH_BYTES];
};
static OptionMenuState option_state;

static const int cpu_speeds[] = {120, 125, 133, 140, 144, 150, 160, 166, 170,
                                 175, 180, 200, 220, 225, 233, 245, 250};
constexpr int CPU_SPEED_COUNT = sizeof cpu_speeds / sizeof cpu_speeds[0];

// The list length is added before the remainder so that a step back from the first entry stays in
// range: (0 - 1 + 17) % 17 = 16, so 120 goes to 250. A speed between two entries, such as 130,
// matches nothing and comes back unchanged.
int option_cpu_step(int mhz, int step) {
    for (int i = 0; i < CPU_SPEED_COUNT; i++)
        if (cpu_speeds[i] == mhz) return cpu_speeds[(i + step + CPU_SPEED_COUNT) % CPU_SPEED_COUNT];
    return mhz;
}

// In double precision, as the step of 0.1 is; the ends test the widened
// value. Each result is the nearest tenth: the float's error would otherwise
// grow step by step until 1.9 + 0.1 tests above 1.9 and 2.0 is skipped (and
// 0.1 on the way down).
float option_z80_step(float speed, int step) {
    const double widened = speed;
    double next;
    // The float 1.9 widens to slightly less than 1.9, so it is not above the limit and still steps
    // to 2.0; from 2.0 the test holds and the value goes round to 0.1.
    if (step > 0) next = widened > 1.9 ? 0.1 : widened + 0.1;
    else next = widened < 0.2 ? 2.0 : widened - 0.1;
    return static_cast<float>(std::round(next * 10) / 10);
}

int option_toggle(int value) { return value == 0 ? 1 : 0; }

int option_region_step(int index, int step) {
    if (step > 0) return index >= 3 ? 0 : index + 1;
    return index <= 0 ? 3 : index - 1;
}

// The index is export_region * 2 + pal, so USA/NTSC is 1 * 2 + 0 = 2. Index 3 and anything outside
// the table read as EURO/PAL.
const char* option_region_text(int index) {
    static const char* const texts[] = {"JAP/NTSC", "JAP/PAL", "USA/NTSC"};
    return index >= 0 && index <= 2 ? texts[index] : "EURO/PAL";
}

// A rate outside the pair, such as 48000, goes to 22050 with either key and alternates from there.
int option_rate_step(int rate) { return rate == 22050 ? 44100 : 22050; }

int option_fm_step(int fm, int step) {
    if (step > 0) return fm >= 2 ? 0 : fm + 1;
    return fm <= 0 ? 2 : fm - 1;
}

const char* option_fm_text(int fm) { return fm == 0 ? "DISABLED" : fm == 1 ? "CORE A" : "CORE B"; }

// The rows from the top; UP goes to the row before, DOWN to the one after,
// both round.
static const int cursor_rows[] = {61, 71, 81, 101, 111, 121, 131, 151, 161, 181, 191};
constexpr int CURSOR_ROW_COUNT = sizeof cursor_rows / sizeof cursor_rows[0];

// UP from the first row gives (0 - 1 + 11) % 11 = 10, the row at 191. A y that is not in the table
// leads to the first row.
int option_cursor_step(int y, int step) {
    for (int i = 0; i < CURSOR_ROW_COUNT; i++)
        if (cursor_rows[i] == y) return cursor_rows[(i + step + CURSOR_ROW_COUNT) % CURSOR_ROW_COUNT];
    return FIRST_ROW;
}

// The arrow is two characters, 16 pixels, and ends where the label begins. CONFIGURE INPUT is
// centred, so its 15 characters start at 160 - 4 * 15 = 100, which puts the arrow at 84.
int option_cursor_x(int y) { return y == ROW_INPUT ? 84 : y == ROW_MARQUEE ? 88 : CURSOR_X; }

static const char* on_off(int value) { return value ? "ON" : "OFF"; }

// One row of the menu: its label, its value as text (none for the two rows
// that open a screen) and what A (-1) and B (+1) do to it.
struct OptionRow {
    int y;
    const char* label;
    // Null marks a row that opens a screen: draw then centres the label alone, and option_menu
    // reads the keys again after the change.
    void (*value_text)(char* out, size_t size);
    void (*change)(int step);
};

// Keeps the index and the two settings it stands for in step; settings.export_region and
// settings.pal must not be changed elsewhere while the menu is open, or the row would show an old
// value.
static void set_region(int index) {
    option_state.region_index = index;
    settings.export_region = index / 2;
    settings.pal = index % 2;
}

// Only B opens the picker; A does nothing on this row. The path is cut if it is longer than the
// settings field.
static void choose_marquee(int step) {
    if (step < 0) return;
    const char* chosen = marquee_select(menu_background.data(), menu_font.data());
    std::snprintf(settings.marquee_path, sizeof settings.marquee_path, "%s", chosen);
}

// Each y in cursor_rows needs a row here, because option_menu uses the result of row_at without
// testing it for null. The lambdas capture nothing, which lets them convert to plain function
// pointers.
static const OptionRow option_rows[] = {
    {61, "CPU SPEED:", [](char* out, size_t size) { std::snprintf(out, size, "%d MHZ", settings.cpu_mhz); },
     [](int step) { settings.cpu_mhz = option_cpu_step(settings.cpu_mhz, step); }},
    {71, "Z80 SPEED:", [](char* out, size_t size) { std::snprintf(out, size, "X %.1f", double(settings.z80_speed)); },
     [](int step) { settings.z80_speed = option_z80_step(settings.z80_speed, step); }},
    {81, "NO SPRITE LIMIT:", [](char* out, size_t size) { std::snprintf(out, size, "%s", on_off(settings.no_sprite_limit)); },
     [](int) { settings.no_sprite_limit = option_toggle(settings.no_sprite_limit); }},
    {101, "REGION/DISPLAY:",
     [](char* out, size_t size) { std::snprintf(out, size, "%s", option_region_text(option_state.region_index)); },
     [](int step) { set_region(option_region_step(option_state.region_index, step)); }},
    {111, "SCREEN MODE:",
     [](char* out, size_t size) { std::snprintf(out, size, "%s", settings.fullscreen ? "FULL" : "1:1"); },
     [](int) { settings.fullscreen = option_toggle(settings.fullscreen); }},
    {121, "GAME GEAR EXPAND:", [](char* out, size_t size) { std::snprintf(out, size, "%s", on_off(settings.gg_expand)); },
     [](int) { settings.gg_expand = option_toggle(settings.gg_expand); }},
    {131, "GAME GEAR SIZE:",
     [](char* out, size_t size) { std::snprintf(out, size, "%s", settings.gg_size_orig ? "ORIG" : "SMS"); },
     [](int) { settings.gg_size_orig = option_toggle(settings.gg_size_orig); }},
    {151, "AUDIO SAMPLING:", [](char* out, size_t size) { std::snprintf(out, size, "%d", settings.sound_rate); },
     [](int) { settings.sound_rate = option_rate_step(settings.sound_rate); }},
    {161, "YAMAHA FM CHIP:", [](char* out, size_t size) { std::snprintf(out, size, "%s", option_fm_text(settings.fm_chip)); },
     [](int step) { settings.fm_chip = option_fm_step(settings.fm_chip, step); }},
    {ROW_INPUT, "CONFIGURE INPUT", nullptr,
     [](int step) {
         if (step > 0) input_config_menu();
     }},
    {ROW_MARQUEE, "SELECT MARQUEE", nullptr, choose_marquee},
};

static const OptionRow* row_at(int y) {
    for (const OptionRow& row : option_rows)
        if (row.y == y) return &row;
    return nullptr;
}

void option_cart_name(const char* path, const char* name) {
    const int index = romdb_find(file_crc32(path));
    const char* title = romdb_title(index);
    // A database entry with an empty title counts as no entry, so the file name is used.
    if (index >= 0 && title[0] != '\0') {
        std::snprintf(cart_name, sizeof cart_name, "%s", title);
        return;
    }
    // Only the last extension goes: "Game.v1.sms" becomes "Game.v1". A name without a dot is kept
    // whole.
    const char* dot = std::strrchr(name, '.');
    const int length = dot != nullptr ? static_cast<int>(dot - name) : static_cast<int>(std::strlen(name));
    std::snprintf(cart_name, sizeof cart_name, "%.*s", length, name);
}

// The file is found through cart_name, so option_cart_name must have run for this game. When the
// path cannot be built or the read fails, the whole template is copied in, so nothing of the
// previous game or of a failed read remains.
static void load_game_settings(const MenuSession& session) {
    char path[SETTINGS_PATH_BYTES];
    if (!settings_game_file_name(path, sizeof path, cart_name) ||
        !settings_file_read(path, &settings, front_open_joysticks()))
        settings = session.defaults;
}

// False, with a line on stderr, when the file cannot be written.
static bool write_settings(const char* path, const Settings& written) {
    if (settings_file_write(path, written)) return true;
    std::fprintf(stderr, "tolvern: the settings cannot be written to %s: %s\n", path, file_write_fault());
    return false;
}

// The save-defaults keys write the file at every frame they are held; a
// failure is said once for the press.
static void write_defaults() {
    if (option_state.defaults_fault_said)
        settings_file_write(DEFAULTS_FILE, settings);
    else
        option_state.defaults_fault_said = !write_settings(DEFAULTS_FILE, settings);
}

// Starts from the background picture each frame, which wipes out the old arrow and values without
// any separate erasing.
static void draw(const uint8_t* font) {
    menu_blit(menu_background.data(), 0, 0, 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, PICTURE_WIDTH, PICTURE_HEIGHT);
    menu_draw_upper(font, 0, 33, cart_name, 1);
    menu_draw_text(font, 0, 41, "------------", 1);
    menu_draw_text(font, option_cursor_x(option_state.cursor_y), option_state.cursor_y, "->", 0);
    for (const OptionRow& row : option_rows) {
        if (row.value_text == nullptr) {
            menu_draw_text(font, 0, row.y, row.label, 1);
            continue;
        }
        char value[32];
        row.value_text(value, sizeof value);
        menu_draw_text(font, LABEL_X, row.y, row.label, 0);
        menu_draw_text(font, VALUE_X, row.y, value, 0);
    }
    // This line has exactly 34 characters, the most that menu_draw_text accepts; a longer one
    // would lose its end.
    menu_draw_text(font, 0, 215, "-(START)RETURN  (SELECT)PLAY GAME-", 1);
}

static void start_game() {
    std::memcpy(rom_path, option_state.path, sizeof rom_path);
    if (front_open_joysticks() == 0) settings.player_count = 1;
    std::memset(hw_rgb_layer.current, CLEAR_COLOUR, PICTURE_BYTES);
    hw_flip(0);
    std::memset(hw_rgb_layer.current, CLEAR_COLOUR, PICTURE_BYTES);
    // Loading changes the record (a game without FM sound never gets the
    // chip): the file keeps what the player chose.
    option_state.played = settings;
    option_state.settings_pending =
        settings_game_file_name(option_state.settings_path, sizeof option_state.settings_path, cart_name);
}

void front_menu_game_loaded(bool loaded) {
    if (!option_state.settings_pending) return;
    option_state.settings_pending = false;
    if (loaded) write_settings(option_state.settings_path, option_state.played);
}

// The keys of this frame once a row's screen has returned: what ended that
// screen must not act here again. Joystick 1's button 0 ends the
// configuration screen and plays here: held on, it waits for its release as
// after opening the file.
static void keys_after_screen(MenuSession* session, MenuKeys* keys) {
    menu_keys_read(keys);
    // With both readings equal, pressed() is false for every key, so the button that closed the
    // screen has no second effect in this frame.
    keys->previous = keys->now;
    if (keys->joy_button0) session->joy_open_latch = 1;
    if (keys->joy_button1) session->joy_back_latch = 1;
}

OptionMenuResult option_menu(MenuSession* session, const char* name) {
    const int length = std::snprintf(option_state.path, sizeof option_state.path, "%s/%s", rom_dir, name);
    if (length < 0 || length >= static_cast<int>(sizeof option_state.path)) return OPTION_MENU_BACK;
    option_cart_name(option_state.path, name);
    load_game_settings(*session);
    option_state.region_index = settings.export_region * 2 + settings.pal;
    option_state.cursor_y = FIRST_ROW;
    const uint8_t* font = menu_font.data();
    MenuKeys keys;
    menu_keys_start(&keys, OPTION_FRAME_MS);
    for (;;) {
        menu_keys_read(&keys);
        if (!keys.joy_button0) session->joy_open_latch = 0;
        if (!keys.joy_button1) session->joy_back_latch = 0;
        const bool ready = session->key_delay == 0;
        const bool save_defaults = keys.held_any(HW_BUTTON_STICK | HW_BUTTON_L) && keys.held(HW_BUTTON_Y);
        if (!save_defaults) option_state.defaults_fault_said = false;
        if (ready) {
            if ((keys.moves(MENU_MOVE_UP) && !keys.held_any(MENU_LEFT_RIGHT)) || keys.moves(MENU_MOVE_JOY_UP))
                option_state.cursor_y = option_cursor_step(option_state.cursor_y, -1);
            if ((keys.moves(MENU_MOVE_DOWN) && !keys.held_any(MENU_LEFT_RIGHT)) || keys.moves(MENU_MOVE_JOY_DOWN))
                option_state.cursor_y = option_cursor_step(option_state.cursor_y, +1);
        }
        const bool play = keys.pressed(HW_BUTTON_SELECT) || (keys.joy_button0 && !session->joy_open_latch);
        if (play) {
            osd_message.frames_left = 0;
            osd_message.text[0] = '\0';
            save_slot = 0;
        }
        if (ready) {
            const OptionRow* row = row_at(option_state.cursor_y);
            if ((keys.pressed(HW_BUTTON_A) && !keys.held_any(MENU_UP_DOWN)) || keys.moves(MENU_MOVE_JOY_LEFT))
                row->change(-1);
            if ((keys.pressed(HW_BUTTON_B) && !keys.held_any(MENU_UP_DOWN)) || keys.moves(MENU_MOVE_JOY_RIGHT)) {
                row->change(+1);
                if (row->value_text == nullptr) keys_after_screen(session, &keys);
            }
            if (save_defaults) {
                session->defaults = settings;
                write_defaults();
            }
            if (keys.pressed(HW_BUTTON_START) || (keys.joy_button1 && !session->joy_back_latch)) {
                if (keys.held(HW_BUTTON_SELECT)) return OPTION_MENU_LEAVE;
                session->joy_back_latch = 1;
                session->key_delay = MENU_KEY_DELAY_FRAMES;
                return OPTION_MENU_BACK;
            }
        }
        draw(font);
        if (session->key_delay > 0) session->key_delay--;
        hw_flip(0);
        hw_delay_ms(OPTION_FRAME_MS);
        keys.previous = keys.now;
        if (play) {
            start_game();
            return OPTION_MENU_PLAY;
        }
    }
}
