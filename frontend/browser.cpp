// The ROM browser of menu mode: the list of the ROM directory, moved through
// and paged, folders opened, the list rescanned, a file deleted, the
// directory remembered in "tolvern.cfg", and the chosen file handed to the
// option menu.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "frontend/artwork.h"
#include "frontend/front_menu.h"
#include "frontend/menu_draw.h"
#include "frontend/menu_keys.h"
#include "frontend/menu_list.h"
#include "frontend/option_menu.h"
#include "frontend/rom_list.h"
#include "frontend/run_state.h"
#include "handheld/hw_device.h"
#include "handheld/hw_display.h"
#include "handheld/hw_timer.h"
#include "machine/file_io.h"
#include "machine/rom.h"

constexpr int MENU_CPU_MHZ = 144;
constexpr unsigned BROWSER_FRAME_MS = 50;
constexpr int ROWS = MENU_LIST_ROWS;
constexpr char DEFAULTS_FILE[] = "data/default.cfg";
constexpr char ROM_DIR_FILE[] = "tolvern.cfg";
constexpr int NOTICE_Y = 63;  // between the title's rule and the first row
constexpr int NOTICE_FRAMES = 60;  // 3 s

struct Browser {
    RomList list;
    MenuSession session;
    char notice[MENU_TEXT_MAX_CHARS + 1];  // why the last game did not start
    int notice_frames;                     // frames it is still shown for
};
static Browser browser;

static void draw_background() {
    menu_blit(menu_background.data(), 0, 0, 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, PICTURE_WIDTH, PICTURE_HEIGHT);
}

// The template, made from the defaults (and written) when the file is missing.
static void read_defaults_template() {
    Settings& defaults = browser.session.defaults;
    if (settings_file_read(DEFAULTS_FILE, &defaults, front_open_joysticks())) return;
    settings_defaults();
    settings_default_keys(settings.players);
    defaults = settings;
    struct stat info;
    // A file that is there but refused is not overwritten.
    if (stat(DEFAULTS_FILE, &info) == 0) return;
    if (!settings_file_write(DEFAULTS_FILE, defaults))
        std::fprintf(stderr, "tolvern: the settings cannot be written to %s: %s\n", DEFAULTS_FILE, file_write_fault());
}

static void build_list() {
    rom_list_build(rom_dir, &browser.list);
    read_defaults_template();
}

static const RomListEntry* entry_under_cursor() {
    const int index = browser_top + browser_row;
    return index >= 0 && index < browser.list.count ? &browser.list.entries[index] : nullptr;
}

void browser_move(const MenuKeys& keys, int count) {
    unsigned moves = 0;
    if (keys.moves(MENU_MOVE_UP) || keys.moves(MENU_MOVE_JOY_UP)) moves |= MENU_LIST_UP;
    if (keys.moves(MENU_MOVE_DOWN) || keys.moves(MENU_MOVE_JOY_DOWN)) moves |= MENU_LIST_DOWN;
    const bool sideways_only = !keys.held_any(MENU_UP_DOWN);
    if (keys.moves(MENU_MOVE_L) || (keys.moves(MENU_MOVE_LEFT) && sideways_only) || keys.moves(MENU_MOVE_JOY_LEFT))
        moves |= MENU_LIST_PAGE_UP;
    if (keys.moves(MENU_MOVE_R) || (keys.moves(MENU_MOVE_RIGHT) && sideways_only) || keys.moves(MENU_MOVE_JOY_RIGHT))
        moves |= MENU_LIST_PAGE_DOWN;
    menu_list_move(&browser_top, &browser_row, count, moves, MENU_LIST_DOWN_TO_LAST_ENTRY);
}

// Into a folder of the list, or up to the parent for "..", so that the path
// stays as short as the folder's place. A path that would not fit rom_dir,
// or a folder that cannot be read, keeps the browser where it is.
static void open_folder(const char* name) {
    char path[FRONT_PATH_BYTES];
    if (!rom_list_folder_path(rom_dir, name, path, sizeof path)) {
        std::fprintf(stderr, "tolvern: the folder %s/%s is not opened: its path is longer than %d characters\n",
                     rom_dir, name, FRONT_PATH_BYTES - 1);
        return;
    }
    RomList opened{};
    rom_list_build(path, &opened);
    if (opened.count == 0) {
        std::fprintf(stderr, "tolvern: the folder %s is not opened: nothing in it can be listed\n", path);
        return;
    }
    std::strcpy(rom_dir, path);
    browser_top = browser_row = 0;
    browser.session.key_delay = MENU_KEY_DELAY_FRAMES;
    rom_list_release(&browser.list);
    browser.list = opened;
    read_defaults_template();
}

// A file whose path fits rom_path is handed to the option menu.
static bool file_fits(const char* name) {
    if (std::strlen(rom_dir) + 1 + std::strlen(name) < sizeof rom_path) return true;
    std::fprintf(stderr, "tolvern: %s/%s is not opened: its path is longer than %zu characters\n", rom_dir, name,
                 sizeof rom_path - 1);
    return false;
}

static void remember_rom_dir() {
    char path[FRONT_PATH_BYTES + sizeof ROM_DIR_FILE + 1];
    std::snprintf(path, sizeof path, "%s/%s", start_dir, ROM_DIR_FILE);
    if (!file_write_replace(path, reinterpret_cast<const uint8_t*>(rom_dir), std::strlen(rom_dir))) {
        std::fprintf(stderr, "tolvern: the ROM directory cannot be written to %s: %s\n", path, file_write_fault());
        return;
    }
    sync();
}

static void draw() {
    const uint8_t* font = menu_font.data();
    draw_background();
    menu_draw_text(font, 0, 43, "SELECT A ROM", 1);
    menu_draw_text(font, 0, 51, "------------", 1);
    if (browser.notice_frames > 0) menu_draw_text(font, 0, NOTICE_Y, browser.notice, 1);
    for (int r = 0; r < ROWS && browser_top + r < browser.list.count; r++) {
        const RomListEntry& entry = browser.list.entries[browser_top + r];
        const int y = 75 + 10 * r;
        if (entry.kind == ROM_ENTRY_FILE) {
            menu_draw_upper(font, 32, y, entry.display_name, 0);
            continue;
        }
        char folder[ROM_LIST_NAME_BYTES + 2];
        std::snprintf(folder, sizeof folder, "<%s>", entry.file_name);
        menu_draw_upper(font, 24, y, folder, 0);
    }
    menu_draw_text(font, 0, 215, "-(START/SELECT)EXIT  (B)CONTINUE-", 1);
    const RomListEntry* under = entry_under_cursor();
    const bool on_file = under != nullptr && under->kind == ROM_ENTRY_FILE;
    menu_draw_text(font, on_file ? 16 : 8, 75 + 10 * browser_row, "->", 0);
}

enum BrowserResult { BROWSER_STAY, BROWSER_CHOSEN, BROWSER_LEAVE };

// One frame; `chosen` receives the file to open in the option menu.
static BrowserResult browser_frame(MenuKeys* keys, char (&chosen)[ROM_LIST_NAME_BYTES]) {
    MenuSession& session = browser.session;
    menu_keys_read(keys);
    if (!keys->joy_button0) session.joy_open_latch = 0;
    if (!keys->joy_button1) session.joy_back_latch = 0;
    browser_move(*keys, browser.list.count);
    BrowserResult result = BROWSER_STAY;
    const RomListEntry* entry = entry_under_cursor();
    // The joystick opens once per press, as B does.
    if (entry != nullptr && (keys->pressed(HW_BUTTON_B) || (keys->joy_button0 && !session.joy_open_latch))) {
        session.joy_open_latch = 1;
        if (entry->kind != ROM_ENTRY_FILE) {
            char name[ROM_LIST_NAME_BYTES];
            std::strcpy(name, entry->file_name);
            open_folder(name);
        } else if (entry->file_name[0] != '\0' && file_fits(entry->file_name)) {
            std::strcpy(chosen, entry->file_name);
            result = BROWSER_CHOSEN;
        }
    }
    if (keys->held(HW_BUTTON_SELECT) && keys->pressed(HW_BUTTON_Y)) {
        // The rescan draws only its progress bar, over whatever each buffer
        // of the display ring last held: the browser as it stands, in all.
        for (size_t i = 0; i < std::size(hw_rgb_layer.virt); i++) {
            draw();
            hw_flip(0);
        }
        rom_list_rescan(&browser.list);
        browser_top = browser_row = 0;
    }
    if (keys->held_any(HW_BUTTON_STICK | HW_BUTTON_VOLUME_DOWN) && keys->held(HW_BUTTON_X | HW_BUTTON_A) &&
        keys->now != keys->previous) {
        rom_list_delete(browser_top + browser_row, &browser.list);
        menu_list_fit_cursor(&browser_top, &browser_row, browser.list.count);
    }
    if (keys->held_any(HW_BUTTON_STICK | HW_BUTTON_A) && keys->pressed(HW_BUTTON_Y)) remember_rom_dir();
    if (keys->held(HW_BUTTON_SELECT) &&
        (keys->pressed(HW_BUTTON_START) || (keys->joy_button1 && !session.joy_back_latch)))
        return BROWSER_LEAVE;
    draw();
    if (session.key_delay > 0) session.key_delay--;
    if (browser.notice_frames > 0) browser.notice_frames--;
    hw_flip(0);
    hw_delay_ms(BROWSER_FRAME_MS);
    keys->previous = keys->now;
    return result;
}

void front_menu_notice(const char* text) {
    std::snprintf(browser.notice, sizeof browser.notice, "%s", text);
    browser.notice_frames = NOTICE_FRAMES;
}

int front_menu() {
    hw_set_cpu_speed(MENU_CPU_MHZ);
    hw_rgb_scale(PICTURE_WIDTH, PICTURE_HEIGHT);
    draw_background();
    hw_flip(0);
    menu_set_palette(menu_palette.data());
    browser.session.joy_open_latch = browser.session.joy_back_latch = 0;
    // "data", "saves" and "marquees" are found from the start directory.
    if (chdir(start_dir) != 0) {
        std::fprintf(stderr, "tolvern: cannot return to the start directory %s: %s\n", start_dir,
                     std::strerror(errno));
        return 1;
    }
    build_list();
    for (;;) {
        browser.session.key_delay = MENU_KEY_DELAY_FRAMES;
        MenuKeys keys;
        menu_keys_start(&keys, BROWSER_FRAME_MS);
        char chosen[ROM_LIST_NAME_BYTES] = {};
        BrowserResult result = BROWSER_STAY;
        while (result == BROWSER_STAY) result = browser_frame(&keys, chosen);
        if (result == BROWSER_LEAVE) break;
        browser.notice_frames = 0;
        const OptionMenuResult option = option_menu(&browser.session, chosen);
        if (option == OPTION_MENU_BACK) continue;
        rom_list_release(&browser.list);
        return option == OPTION_MENU_PLAY ? 0 : 1;
    }
    rom_list_release(&browser.list);
    return 1;
}
