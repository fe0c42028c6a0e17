// The program without the battery indicator: the cursor and the LED are left
// alone, and SELECT+A does nothing.
#include "frontend/input.h"
#include "frontend/screen.h"
#include "handheld/hw_cursor.h"
#include "handheld/hw_power.h"
#include "host/host.h"
#include "machine/video.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

constexpr uint32_t SELECT = 1u << 9, A = 1u << 12;

class NoBattery : public FrontendTest {};

TEST_F(NoBattery, NoIconNoLedNoToggle) {
    start_machine(testrom_path("demo"));
    hw_cursor_show(0);
    hw_battery_led(0);
    host_battery(0);
    game_screen_setup();
    present_frame();
    EXPECT_EQ(host_register(0x2880) & 0x200, 0) << "cursor hidden";
    EXPECT_NE(host_register(0x106E) & 0x10, 0) << "LED off";
    host_buttons_hold(SELECT);
    poll_input();
    host_buttons_hold(SELECT | A);
    poll_input();
    EXPECT_EQ(host_register(0x2880) & 0x200, 0);
    EXPECT_EQ(frame_bitmap.x_offset, 32) << "the rest of the screen is the same";
}

}  // namespace
