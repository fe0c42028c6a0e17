// The battery indicator of the full program, seen through the hardware
// cursor: its picture, place and visibility, and the battery LED.
#include "frontend/battery.h"
#include "frontend/input.h"
#include "frontend/run_state.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "handheld/hw_cursor.h"
#include "handheld/hw_power.h"
#include "host/host.h"
#include "machine/machine.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

constexpr uint32_t CURSOR_MEMORY = 0x3DA4000;
constexpr uint32_t SELECT = 1u << 9, A = 1u << 12;

class Battery : public FrontendTest {
protected:
    // FrontendTest::SetUp has to run first because it starts the handheld that the cursor and LED
    // calls act on. The battery variables are globals that outlive a test, so they are put back
    // here.
    void SetUp() override {
        FrontendTest::SetUp();
        battery_empty_seen = 0;
        low_battery_blink = 0;
        battery_icon_blink_on = 1;
        battery_icon_enabled = 1;
        machine.console = CONSOLE_SMS;
        hw_cursor_show(0);
        hw_battery_led(0);
    }
    // The cursor's 2-bit code of a pixel: 0 colour 1 (white), 1 colour 2.
    static int cursor_code(int x, int y) {
        // Sixteen pixels make a row and four a byte, lowest bits first: (15, 7) is pixel 127, so
        // byte 31 shifted right by 6.
        const int i = y * 16 + x;
        return host_physical(CURSOR_MEMORY + i / 4, 1)[0] >> (2 * (i % 4)) & 3;
    }
    // Bars drawn inside the battery outline.
    static int bars_shown() {
        int bars = 0;
        // A bar counts only if two of its pixels, one in row 7 and one in row 8, both have code 0.
        // The third bar is probed at x 10 and 12, short of the terminal at x 15.
        for (int bar = 0; bar < 3; bar++) bars += cursor_code(2 + 4 * bar, 7) == 0 && cursor_code(4 + 4 * bar, 8) == 0;
        return bars;
    }
    static bool cursor_shown() { return host_register(0x2880) & 0x200; }
    static bool led_lit() { return !(host_register(0x106E) & 0x10); }
    static int cursor_x() { return host_register(0x2920); }
    static int cursor_y() { return host_register(0x2922); }
    void present_at(int frame) {
        // Setting the count just before presenting lets a test jump to a chosen frame without
        // drawing those between.
        frames_drawn = frame;
        present_frame();
    }
};

TEST_F(Battery, SetUpShowsTheFullIconInTheCorner) {
    // Lit beforehand, so that finding it dark below shows that the set-up turned it off.
    hw_battery_led(1);
    game_screen_setup();
    EXPECT_TRUE(cursor_shown());
    EXPECT_FALSE(led_lit());
    EXPECT_EQ(bars_shown(), 3);
    EXPECT_EQ(cursor_x(), 298);
    EXPECT_EQ(cursor_y(), 3);
    EXPECT_EQ(cursor_code(0, 0), 1) << "background: colour 2, alpha 0";
    EXPECT_EQ(cursor_code(15, 7), 0) << "the terminal";
}

TEST_F(Battery, LevelThresholds) {
    struct {
        int raw, bars;
        bool empty;
    } cases[] = {
        {900, 3, false}, {789, 3, false}, {788, 2, false}, {746, 2, false}, {745, 1, false},
        {709, 1, false}, {708, 0, false}, {679, 0, false}, {678, 0, true},  {0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        // Cleared for each row so that 0, which follows 678, must light the LED and set the blink
        // itself.
        battery_empty_seen = low_battery_blink = 0;
        hw_battery_led(0);
        host_battery(c.raw);
        // Frame 0 counts as a multiple of 120, so the new value is read at once.
        present_at(0);
        EXPECT_EQ(bars_shown(), c.bars);
        EXPECT_EQ(cursor_x(), 300);
        EXPECT_EQ(cursor_y(), 5);
        EXPECT_EQ(led_lit(), c.empty);
        EXPECT_EQ(low_battery_blink, c.empty ? 1 : 0);
        // No bars covers two levels: raw 708 gives 10 and raw 678 gives 0.
        EXPECT_EQ(battery_level(), c.bars == 3 ? 100 : c.bars == 2 ? 66 : c.bars == 1 ? 33 : c.empty ? 0 : 10);
    }
}

TEST_F(Battery, ReadEvery120DrawnFramesBlinkEvery60WhenEmpty) {
    host_battery(800);
    present_at(0);
    host_battery(700);
    present_at(60);
    EXPECT_EQ(bars_shown(), 3) << "read only every 120 frames";
    present_at(120);
    EXPECT_EQ(bars_shown(), 0);
    EXPECT_FALSE(low_battery_blink) << "level 10 does not blink";

    host_battery(600);
    present_at(240);
    EXPECT_TRUE(led_lit());
    // The phase of the blink at frame 240 is left open; the later checks only compare with it.
    const bool first = cursor_shown();
    present_at(300);
    EXPECT_NE(cursor_shown(), first);
    present_at(330);
    EXPECT_NE(cursor_shown(), first) << "only on multiples of 60";
    present_at(360);
    EXPECT_EQ(cursor_shown(), first);

    hw_battery_led(0);
    host_battery(900);
    present_at(480);
    EXPECT_EQ(bars_shown(), 3);
    EXPECT_FALSE(led_lit()) << "the LED is lit once per run";
    EXPECT_TRUE(low_battery_blink) << "and the blink keeps going";
}

TEST_F(Battery, SelectAToggleUnlessBlinking) {
    start_machine(testrom_path("demo"));
    game_screen_setup();
    // A poll with nothing held comes first, so that the next one sees SELECT and A as newly
    // pressed.
    host_buttons_hold(0);
    poll_input();
    host_buttons_hold(SELECT | A);
    poll_input();
    EXPECT_FALSE(cursor_shown());
    EXPECT_EQ(battery_icon_enabled, 0);
    // A is let go while SELECT stays down, so that its return is a new press.
    host_buttons_hold(SELECT);
    poll_input();
    host_buttons_hold(SELECT | A);
    poll_input();
    EXPECT_TRUE(cursor_shown());

    low_battery_blink = 1;
    host_buttons_hold(SELECT);
    poll_input();
    host_buttons_hold(SELECT | A);
    poll_input();
    EXPECT_TRUE(cursor_shown());
    EXPECT_EQ(battery_icon_enabled, 1);
}

TEST_F(Battery, NoIndicatorOnTheTouchscreenModel) {
    touchscreen_model = 1;
    game_screen_setup();
    // On the other model this reading at frame 0 lights the LED, as the last row of
    // LevelThresholds shows.
    host_battery(0);
    present_at(0);
    EXPECT_FALSE(cursor_shown());
    EXPECT_FALSE(led_lit());
}

}  // namespace
