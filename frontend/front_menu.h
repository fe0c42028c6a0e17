// The ROM browser and option menu of menu mode.
#pragma once

// 0: play the image whose path is in rom_path, with settings and cart_name
// set for it; 1: leave the program.
int front_menu();
