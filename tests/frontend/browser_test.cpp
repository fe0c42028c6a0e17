// The browser's cursor and paging over lists of a few sizes: one frame's
// keys from a position, and where the cursor and the first row shown end.
#include <gtest/gtest.h>

#include "frontend/front_menu.h"
#include "frontend/menu_keys.h"
#include "frontend/menu_list.h"
#include "frontend/run_state.h"

namespace {

// Each case places the cursor through the globals browser_top (first entry shown) and browser_row
// (line within the page), so the selected entry is their sum. A page holds 13 rows, which makes
// count - 13 the furthest top for a longer list and 0 for a shorter one.
TEST(BrowserMove, CursorAndPages) {
    const HwButtons up = HW_BUTTON_UP, down = HW_BUTTON_DOWN, left = HW_BUTTON_LEFT, right = HW_BUTTON_RIGHT;
    const HwButtons l = HW_BUTTON_L, r = HW_BUTTON_R;
    // Paging moves top by 13, clamps it at both ends and keeps the row: with 30 entries, R from
    // top 13 would reach 26 but stops at 30 - 13 = 17, and L from 12 stops at 0.
    const struct {
        const char* name;
        int count, top, row;
        HwButtons keys;
        int top_after, row_after;
    } cases[] = {
        {"14: DOWN on the last row scrolls by one", 14, 0, 12, down, 1, 12},
        {"14: DOWN on the last entry stays", 14, 1, 12, down, 1, 12},
        {"14: R from the first page shows entries 1 to 13", 14, 0, 0, r, 1, 0},
        {"14: RIGHT pages as R does", 14, 0, 3, right, 1, 3},
        {"14: L returns to the top", 14, 1, 0, l, 0, 0},
        {"14: DOWN within the page", 14, 0, 4, down, 0, 5},
        {"1: DOWN stays on the one entry", 1, 0, 0, down, 0, 0},
        {"1: R stays", 1, 0, 0, r, 0, 0},
        {"1: UP stays", 1, 0, 0, up, 0, 0},
        {"1: L stays", 1, 0, 0, l, 0, 0},
        {"30: R pages by 13", 30, 0, 5, r, 13, 5},
        {"30: R near the end shows the last 13", 30, 13, 5, r, 17, 5},
        {"30: L pages back by 13", 30, 17, 5, l, 4, 5},
        {"30: L within the first 13 goes to the top", 30, 12, 5, l, 0, 5},
        {"30: UP on the top row scrolls up", 30, 5, 0, up, 4, 0},
        {"30: LEFT with UP held does not page", 30, 17, 5, left | up, 17, 4},
        {"30: RIGHT with DOWN held does not page", 30, 0, 5, right | down, 0, 6},
        {"12: R does not page a list that fits", 12, 0, 0, r, 0, 0},
        {"13: R shows from the top", 13, 0, 0, r, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser_top = c.top;
        browser_row = c.row;
        // Zeroed for every case, so only the buttons in now act and no joystick flag is set.
        MenuKeys keys{};
        keys.now = c.keys;
        browser_move(keys, c.count);
        EXPECT_EQ(browser_top, c.top_after);
        EXPECT_EQ(browser_row, c.row_after);
    }
    browser_top = browser_row = 0;
}

// The steps build on each other: top goes 0, 1, 0, 1, 0, and each step clears the keys so that the
// previous direction is no longer held.
TEST(BrowserMove, JoystickMirrorsTheKeys) {
    MenuKeys keys{};
    keys.joy_down = true;
    browser_top = 0;
    // Row 12 is the last of the page, so down has to scroll instead of moving the cursor.
    browser_row = 12;
    browser_move(keys, 14);
    EXPECT_EQ(browser_top, 1);
    keys = MenuKeys{};
    keys.joy_left = true;
    browser_move(keys, 14);
    EXPECT_EQ(browser_top, 0);
    keys = MenuKeys{};
    keys.joy_right = true;
    browser_move(keys, 14);
    EXPECT_EQ(browser_top, 1);
    keys = MenuKeys{};
    keys.joy_up = true;
    // On any lower row, up would move the cursor and leave top at 1.
    browser_row = 0;
    browser_move(keys, 14);
    EXPECT_EQ(browser_top, 0);
    browser_top = browser_row = 0;
}

// After a delete: a cursor past the list's end goes to the new last entry,
// the page as full as the list allows; a cursor still on an entry stays.
TEST(MenuList, CursorFitsTheShrunkList) {
    // count is the length after the delete. With 29 left, 17 + 12 = 29 is past the last index 28,
    // so top drops to 29 - 13 = 16 and the row stays 12. An empty list gives 0 and 0, not a
    // negative row.
    const struct {
        const char* name;
        int count, top, row;
        int top_after, row_after;
    } cases[] = {
        {"13 left of 14, <..> back in view", 13, 1, 12, 0, 12},
        {"29 left of 30, the last page full", 29, 17, 12, 16, 12},
        {"2 left of 3", 2, 0, 2, 0, 1},
        {"still on an entry", 29, 10, 5, 10, 5},
        {"nothing left", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int top = c.top, row = c.row;
        menu_list_fit_cursor(&top, &row, c.count);
        EXPECT_EQ(top, c.top_after);
        EXPECT_EQ(row, c.row_after);
    }
}

}  // namespace
