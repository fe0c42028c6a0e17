// The ROM browser and option menu of menu mode.
#pragma once

// 0: play the image whose path is in rom_path, with settings and cart_name
// set for it; 1: leave the program.
int front_menu();

// After the image front_menu chose was loaded or refused: its settings file
// "data/<game>.cfg" is written with the settings chosen only when it loaded.
// Nothing happens when no game is waiting for it (direct mode).
void front_menu_game_loaded(bool loaded);
// A short reason shown on the browser for a few seconds, in capitals of the
// menu font (34 characters at most).
void front_menu_notice(const char* text);

struct MenuKeys;
// The browser's cursor and page keys of one frame on a list of `count`
// entries: browser_top and browser_row move (DOWN only while an entry
// follows the one under the cursor), each key once a press until it has been
// held for the repeat delay.
void browser_move(const MenuKeys& keys, int count);
