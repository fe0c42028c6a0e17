// The battery indicator of the full program: a 16x16 icon shown through the
// hardware cursor, switched off on the touchscreen model. The program without
// the indicator links battery_none.cpp, whose hooks do nothing.
#pragma once

#include <array>
#include <cstdint>

// At game set-up: the full icon in the top-right corner, shown, LED off.
void battery_icon_setup();
// After every drawn frame: the level every 120 frames, the blink every 60.
void battery_indicator_frame();
// SELECT+A: icon on or off, unless the low-battery blink runs.
void battery_icon_toggle();

// Full build only.
constexpr int BATTERY_ICON_SIZE = 16;
constexpr int BATTERY_LEVELS = 5;
extern const int battery_levels[BATTERY_LEVELS];  // 100, 66, 33, 10, 0
using BatteryIcon = std::array<uint8_t, BATTERY_ICON_SIZE * BATTERY_ICON_SIZE>;
// The icon of each level: values 1 (drawn) and 0 (background).
extern const std::array<BatteryIcon, BATTERY_LEVELS> battery_icons;
extern int battery_empty_seen;
extern int low_battery_blink;
extern int battery_icon_blink_on;
extern int battery_icon_enabled;

// 100, 66, 33, 10 or 0 from "/dev/batt"; the first empty reading lights the
// LED and starts the blink.
int battery_level();
