/*
 * Moves the cursor and the first shown entry of a list in place, with top + row as the selected
 * index.
 */
#include "frontend/menu_list.h"

#include <algorithm>

void menu_list_move(int* top, int* row, int count, unsigned moves, MenuListDown down) {
    if (moves & MENU_LIST_UP) {
        if (*row > 0) (*row)--;
        else if (*top > 0) (*top)--;
    }
    if (moves & MENU_LIST_DOWN) {
        const bool entry_follows = *top + *row + 1 < count;
        if (*row < MENU_LIST_ROWS - 1 && (entry_follows || down == MENU_LIST_DOWN_TO_LAST_ROW)) (*row)++;
        else if (*row >= MENU_LIST_ROWS - 1 && entry_follows) (*top)++;
    }
    if (moves & MENU_LIST_PAGE_UP) *top = *top <= MENU_LIST_ROWS - 1 ? 0 : *top - MENU_LIST_ROWS;
    if (moves & MENU_LIST_PAGE_DOWN) {
        // With 30 entries, top goes from 0 to 13, then to 17, where the last 13 fill the screen.
        if (count - *top > 2 * MENU_LIST_ROWS - 1) *top += MENU_LIST_ROWS;
        else if (count > MENU_LIST_ROWS - 1) *top = count - MENU_LIST_ROWS;
    }
}

void menu_list_fit_cursor(int* top, int* row, int count) {
    if (*top + *row < count) return;
    *top = std::max(0, std::min(*top, count - MENU_LIST_ROWS));
    *row = std::max(0, count - 1 - *top);
}
