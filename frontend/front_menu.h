// The ROM browser and option menu of menu mode.
#pragma once

// 0: play the image whose path is in rom_path, with settings and cart_name
// set for it; 1: leave the program.
int front_menu();

struct MenuKeys;
// The browser's cursor and page keys of one frame on a list of `count`
// entries: browser_top and browser_row move (DOWN only while an entry
// follows the one under the cursor), each key once a press until it has been
// held for the repeat delay.
void browser_move(const MenuKeys& keys, int count);
