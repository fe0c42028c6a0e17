// The option menu's rows: each value rule and the cursor's way through the
// rows, as the player steps them with A (previous) and B (next).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "frontend/option_menu.h"

namespace {

constexpr int A = -1, B = +1;

TEST(OptionMenu, CpuSpeedStepsThroughItsListOnly) {
    const struct {
        int mhz, step, after;
    } cases[] = {
        {250, B, 120}, {120, A, 250}, {200, B, 220}, {200, A, 180}, {144, B, 150},
        {190, B, 190}, {190, A, 190},  // not in the list: a value from "--speed" or a file stays
        {0, B, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(option_cpu_step(c.mhz, c.step), c.after) << c.mhz << " " << c.step;
}

TEST(OptionMenu, Z80SpeedRunsFromPointOneToTwoRound) {
    const struct {
        float speed;
        int step;
        float after;
    } cases[] = {
        {2.0f, B, 0.1f}, {0.1f, A, 2.0f}, {1.0f, B, 1.1f}, {1.0f, A, 0.9f}, {1.9f, B, 2.0f}, {0.2f, A, 0.1f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(option_z80_step(c.speed, c.step), c.after) << c.speed << " " << c.step;
    // From the default, twenty steps either way show every tenth from 0.1 to
    // 2.0 once and come back (the float's error must not pile up into a
    // skipped end).
    for (int step : {A, B}) {
        std::set<std::string> shown;
        float speed = 1.0f;
        for (int i = 0; i < 20; i++) {
            speed = option_z80_step(speed, step);
            char text[16];
            std::snprintf(text, sizeof text, "%.1f", double(speed));
            shown.insert(text);
        }
        EXPECT_EQ(shown.size(), 20u);
        EXPECT_TRUE(shown.count("2.0") && shown.count("0.1"));
        EXPECT_EQ(speed, 1.0f);
    }
}

TEST(OptionMenu, TogglesTurnAnyNonZeroOff) {
    EXPECT_EQ(option_toggle(0), 1);
    EXPECT_EQ(option_toggle(1), 0);
    EXPECT_EQ(option_toggle(7), 0);
    EXPECT_EQ(option_toggle(-1), 0);
}

// The rows whose value is an index with a text: region/display and the FM chip.
TEST(OptionMenu, IndexedRowsStepRoundAndShowTheirText) {
    const struct {
        const char* row;
        int (*step)(int, int);
        const char* (*text)(int);
        int value, step_by, after;
        const char* text_after;
    } cases[] = {
        {"region", option_region_step, option_region_text, 3, B, 0, "JAP/NTSC"},
        {"region", option_region_step, option_region_text, 0, A, 3, "EURO/PAL"},
        {"region", option_region_step, option_region_text, 0, B, 1, "JAP/PAL"},
        {"region", option_region_step, option_region_text, 1, B, 2, "USA/NTSC"},
        {"region", option_region_step, option_region_text, 2, A, 1, "JAP/PAL"},
        {"fm", option_fm_step, option_fm_text, 0, B, 1, "CORE A"},
        {"fm", option_fm_step, option_fm_text, 1, B, 2, "CORE B"},
        {"fm", option_fm_step, option_fm_text, 2, B, 0, "DISABLED"},
        {"fm", option_fm_step, option_fm_text, 0, A, 2, "CORE B"},
        {"fm", option_fm_step, option_fm_text, 1, A, 0, "DISABLED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.value) + " " + std::to_string(c.step_by));
        const int after = c.step(c.value, c.step_by);
        EXPECT_EQ(after, c.after);
        EXPECT_STREQ(c.text(after), c.text_after);
    }
    EXPECT_STREQ(option_region_text(5), "EURO/PAL") << "any value above 2";
    EXPECT_STREQ(option_fm_text(9), "CORE B") << "anything else";
}

TEST(OptionMenu, SampleRateSwitchesBetweenTheTwo) {
    EXPECT_EQ(option_rate_step(22050), 44100);
    EXPECT_EQ(option_rate_step(44100), 22050);
    EXPECT_EQ(option_rate_step(32000), 22050);
}

TEST(OptionMenu, CursorRowsUpAndDown) {
    const struct {
        int y, up, down, x;
    } rows[] = {
        {61, 191, 71, 54},   {71, 61, 81, 54},    {81, 71, 101, 54},   {101, 81, 111, 54},
        {111, 101, 121, 54}, {121, 111, 131, 54}, {131, 121, 151, 54}, {151, 131, 161, 54},
        {161, 151, 181, 54}, {181, 161, 191, 84}, {191, 181, 61, 88},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(option_cursor_step(r.y, -1), r.up) << r.y;
        EXPECT_EQ(option_cursor_step(r.y, +1), r.down) << r.y;
        EXPECT_EQ(option_cursor_x(r.y), r.x) << r.y;
    }
}

}  // namespace
