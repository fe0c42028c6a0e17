// Buttons, timer and delays, volume and battery.
#include <cstring>

#include "tests/handheld/handheld_fixture.h"

namespace {

// Drives the input, timing, volume, battery and second-core calls through fake registers, a fake
// timer and fake devices. Setup raises the button lines because they are active low, so a test
// pulls down just the ones it wants pressed. The delay tests make the timer advance by a fixed
// step per read, which turns the number of reads into elapsed time. The queue test reads and edits
// the shared memory directly, standing in for the other core.
class HwInputTest : public HandheldTest {
protected:
    void SetUp() override {
        HandheldTest::SetUp();
        init(8);
        // Nothing pressed: every line high.
        fake->set_reg(0x1198, 0xFFFF);
        fake->set_reg(0x1184, 0xFFFF);
        fake->set_reg(0x1186, 0xFFFF);
    }
};

TEST_F(HwInputTest, StickDirectionsAndLoneDiagonals) {
    struct Case {
        uint8_t lines;  // low byte of 0x1198, active low
        HwButtons pressed;
    };
    // Going round from bit 0 the lines are up, up-left, left, down-left, down, down-right, right
    // and up-right. A diagonal on its own is reported as its two neighbours, not as its own bit.
    // With a neighbour also down, both lines are reported as they are, so 0xFC gives up and
    // up-left.
    const Case cases[] = {
        {0xFF, 0},
        {0xFE, HW_BUTTON_UP},
        {0xFD, HW_BUTTON_UP | HW_BUTTON_LEFT},           // up-left alone
        {0xFC, HW_BUTTON_UP | HW_BUTTON_UP_LEFT},         // up-left with up
        {0xF7, HW_BUTTON_DOWN | HW_BUTTON_LEFT},         // down-left alone
        {0xDF, HW_BUTTON_DOWN | HW_BUTTON_RIGHT},        // down-right alone
        {0x7F, HW_BUTTON_UP | HW_BUTTON_RIGHT},          // up-right alone
        {0x7E, HW_BUTTON_UP | HW_BUTTON_UP_RIGHT},
        {0xBF, HW_BUTTON_RIGHT},
        {0x00, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.lines));
        fake->set_reg(0x1198, 0xFF00 | c.lines);
        EXPECT_EQ(hw_read_buttons(), c.pressed);
    }
}

TEST_F(HwInputTest, ButtonsVolumeAndStickClick) {
    struct Case {
        uint16_t reg_1184, reg_1186;
        HwButtons pressed;
    };
    const Case cases[] = {
        {0xFFFF, 0xFFFF, 0},
        {0xFF00, 0xFFFF, 0} /* low byte of 0x1184 is not buttons */,
        {0xFEFF, 0xFFFF, HW_BUTTON_START},
        {0xEFFF, 0xFFFF, HW_BUTTON_A},
        {0x7FFF, 0xFFFF, HW_BUTTON_Y},
        {0xFFFF, 0xFFBF, HW_BUTTON_VOLUME_DOWN},
        {0xFFFF, 0xFF7F, HW_BUTTON_VOLUME_UP},
        {0xFFFF, 0xF7FF, HW_BUTTON_STICK},
        {0xF3FF, 0xFFFF, HW_BUTTON_L | HW_BUTTON_R},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.reg_1184 << " " << c.reg_1186);
        fake->set_reg(0x1184, c.reg_1184);
        fake->set_reg(0x1186, c.reg_1186);
        EXPECT_EQ(hw_read_buttons(), c.pressed);
    }
}

TEST_F(HwInputTest, DelaysLastTheirLengthAcrossTheTimerWrap) {
    struct Case {
        uint32_t start;
        unsigned ms;
    };
    // 7372 counts a millisecond, the counter read every 1000 counts.
    for (Case c : {Case{0, 0}, Case{0, 3}, Case{0xFFFFF000, 3}, Case{0xFFFFFFFF, 1}, Case{0xFFFF0000, 20}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " " << std::dec << c.ms);
        fake->timer_value = c.start;
        fake->timer_step = 1000;
        fake->timer_reads = 0;
        EXPECT_EQ(hw_delay_ms(c.ms), c.ms);
        // The last read is the first at least ms * 7372 counts after the start.
        const unsigned waited = (fake->timer_reads - 1) * 1000;
        EXPECT_GE(waited, c.ms * 7372u);
        EXPECT_LE(waited, c.ms * 7372u + 1000);
    }
}

TEST_F(HwInputTest, TicksAreTimerCountsOverTheUnit) {
    fake->timer_step = 1;
    // The values sit on both sides of a millisecond boundary: 7371 counts are still 0 and 7372 are
    // 1. The largest count gives 582605, after which the result starts again from 0.
    for (uint32_t counts : {0u, 7371u, 7372u, 7372u * 1000 + 5, 0xFFFFFFFFu}) {
        fake->timer_value = counts;
        EXPECT_EQ(hw_ticks_ms(), counts / 7372) << counts;
    }
}

TEST_F(HwInputTest, VolumeScalesBothChannels) {
    struct Case {
        int a, b, value;
    };
    // Each channel becomes v * 80 / 100 rounded down, the first in the high byte and the second in
    // the low byte. 132 gives 105, or 0x69, and 1 gives 0.
    for (Case c : {Case{100, 100, 0x5050}, Case{132, 132, 0x6969}, Case{1, 1, 0}, Case{0, 0, 0},
                   Case{100, 0, 0x5000}, Case{0, 50, 40}}) {
        fake->mixer_values.clear();
        hw_set_volume(c.a, c.b);
        EXPECT_EQ(fake->mixer_values, std::vector<int>{c.value}) << c.a << " " << c.b;
    }
}

TEST_F(HwInputTest, BatteryLedIsLitWhenItsBitIsClear) {
    fake->set_reg(0x106E, 0x00FF);
    hw_battery_led(1);
    EXPECT_EQ(fake->reg(0x106E), 0x00EF);
    hw_battery_led(0);
    EXPECT_EQ(fake->reg(0x106E), 0x00FF);
}

TEST_F(HwInputTest, BatteryLevelFromItsDevice) {
    fake->battery_level = 745;
    EXPECT_EQ(hw_battery_read(), 745);
    // The close has to be the last event, so the device is not kept open between readings.
    EXPECT_EQ(fake->last_event_index("close /dev/batt"), static_cast<int>(fake->events.size()) - 1);
    fake->battery_present = false;
    EXPECT_EQ(hw_battery_read(), 0);
}

TEST_F(HwInputTest, SecondCoreQueue) {
    const uint32_t code[3] = {0xE1A00000, 0xEAFFFFFE, 0x12345678};
    hw_coprocessor_upload(code, 3);
    uint8_t* memory = fake->phys_at(0x3000000);
    auto word = [memory](uint32_t at) {
        uint32_t v;
        std::memcpy(&v, memory + at, 4);
        return v;
    };
    EXPECT_EQ(word(8), 0x12345678u);
    // The queue is 1000 words at 0x100000, and its header follows directly, as 1000 * 4 is 0xFA0.
    // The header holds the write position at 0, the number waiting at 8, the capacity at 12 and
    // the queue's address at 20.
    EXPECT_EQ(word(0x100FA0 + 12), 1000u);
    EXPECT_EQ(word(0x100FA0 + 20), 0x100000u);
    EXPECT_EQ(fake->reg(0x3B48), 3) << "core released";
    hw_coprocessor_post(41);
    EXPECT_EQ(word(0x100FA0), 1u);
    // Posting advances the position first and stores at the new one, so the first value goes into
    // slot 1, not slot 0.
    EXPECT_EQ(word(0x100000 + 4), 41u);
    EXPECT_EQ(word(0x100FA0 + 8), 1u);
    // The write position wraps after 999; a full queue would wait.
    uint32_t at_end = 999;
    std::memcpy(memory + 0x100FA0, &at_end, 4);
    hw_coprocessor_post(42);
    EXPECT_EQ(word(0x100FA0), 0u);
    EXPECT_EQ(word(0x100000), 42u);
    // No second core runs here to take the jobs, so the test clears the waiting count itself
    // before asking for idle.
    uint32_t none = 0;
    std::memcpy(memory + 0x100FA0 + 8, &none, 4);
    hw_coprocessor_wait_idle();
    hw_coprocessor_hold(1);
    // Bit 0 is clear while the core is held and set while it runs.
    EXPECT_EQ(fake->reg(0x904) & 1, 0);
    hw_coprocessor_hold(0);
    EXPECT_EQ(fake->reg(0x904) & 1, 1);
}

}  // namespace
