// The menus' upper-case copies when memory runs out: nothing is drawn and
// nothing crashes. The global allocator of this program can refuse a request.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frontend/artwork.h"
#include "frontend/menu_draw.h"
#include "handheld/hw_display.h"
#include "tests/common/counting_allocator.h"

namespace {

TEST(UpperCopy, RefusedCopyDrawsNothing) {
    std::vector<uint8_t> screen(HW_SCREEN_WIDTH * HW_SCREEN_HEIGHT, 0);
    hw_rgb_layer.current = screen.data();
    counting_allocator::fail_at = counting_allocator::requests + 1;
    EXPECT_EQ(upper_copy("game.sms"), nullptr);
    counting_allocator::fail_at = counting_allocator::requests + 1;
    menu_draw_upper(menu_font.data(), 32, 75, "game.sms", 0);
    counting_allocator::fail_at = -1;
    EXPECT_EQ(std::vector<uint8_t>(HW_SCREEN_WIDTH * HW_SCREEN_HEIGHT, 0), screen);

    const long live = counting_allocator::live_blocks;
    menu_draw_upper(menu_font.data(), 32, 75, "game.sms", 0);
    EXPECT_NE(std::vector<uint8_t>(HW_SCREEN_WIDTH * HW_SCREEN_HEIGHT, 0), screen) << "drawn once memory is back";
    EXPECT_EQ(counting_allocator::live_blocks, live) << "the copy is released after drawing";
    hw_rgb_layer.current = nullptr;
}

}  // namespace
