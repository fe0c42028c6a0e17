// The 13-row lists of the menus (the ROM browser, the marquee selector): a
// cursor row and the first entry shown, moved by a frame's keys.
#pragma once

constexpr int MENU_LIST_ROWS = 13;

// The moves of one frame, as bits; they act in this order.
constexpr unsigned MENU_LIST_UP = 1u << 0;
constexpr unsigned MENU_LIST_DOWN = 1u << 1;
constexpr unsigned MENU_LIST_PAGE_UP = 1u << 2;
constexpr unsigned MENU_LIST_PAGE_DOWN = 1u << 3;

// Where DOWN may take the cursor: only onto an entry, or down to the last row
// over empty rows too (the list scrolls only while entries follow).
enum MenuListDown { MENU_LIST_DOWN_TO_LAST_ENTRY, MENU_LIST_DOWN_TO_LAST_ROW };

// UP: the cursor up, at the top row the list scrolls up. DOWN: the cursor
// down, at the last row the list scrolls while entries follow. Page up: 13
// entries back, not before the first. Page down: 13 on while more than 25
// follow the first shown, else the last 13 when there are more than 12. Paging
// leaves the cursor row as it is.
void menu_list_move(int* top, int* row, int count, unsigned moves, MenuListDown down);

// After the list shrank: a cursor past its end goes to the last entry, with
// as many entries above it shown as fit.
void menu_list_fit_cursor(int* top, int* row, int count);
