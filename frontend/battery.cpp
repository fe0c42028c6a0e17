/*
 * Raw battery readings become one of five levels, and the matching icon is shown through the
 * hardware cursor. The per-frame hook polls battery_level, whose first empty reading also sets
 * low_battery_blink; from then on the same hook flips the cursor on and off and the manual toggle
 * is ignored. Nothing here clears that state, so a later, higher reading changes the icon but does
 * not stop the blinking.
 */
#include "frontend/battery.h"

#include "frontend/run_state.h"
#include "handheld/hw_cursor.h"
#include "handheld/hw_power.h"

// Shares its order with battery_icons: battery_icon_of finds a level here and uses the same index
// there.
const int battery_levels[BATTERY_LEVELS] = {100, 66, 33, 10, 0};
int battery_empty_seen;
int low_battery_blink;
int battery_icon_blink_on = 1;
int battery_icon_enabled = 1;

// Raw readings above a threshold give the level beside it; the rest is empty.
struct BatteryThreshold {
    int above;
    int level;
};
// The first match wins, so the thresholds must stay in falling order. The test is strict: 789
// reads as 100, 788 as 66, and 678 or less as empty.
static const BatteryThreshold battery_thresholds[] = {{788, 100}, {745, 66}, {708, 33}, {678, 10}};

constexpr int SETUP_X = 298, SETUP_Y = 3;
constexpr int FRAME_X = 300, FRAME_Y = 5;
constexpr int LEVEL_EVERY = 120, BLINK_EVERY = 60;

// A battery lying on its side: edges, terminal, and up to three bars inside.
static constexpr BatteryIcon battery_icon(int bars) {
    BatteryIcon icon{};
    auto set = [&icon](int x, int y) { icon[y * BATTERY_ICON_SIZE + x] = 1; };
    for (int x = 0; x <= 13; x++) {
        set(x, 5);
        set(x, 10);
    }
    for (int y = 6; y <= 9; y++) {
        set(0, y);
        set(14, y);
    }
    set(15, 7);
    set(15, 8);
    // Bars cover columns 2 to 4, 6 to 8 and 10 to 12. Three is the limit: a fourth would overwrite
    // the right side at column 14 and spill into the next row.
    for (int bar = 0; bar < bars; bar++)
        for (int x = 2 + 4 * bar; x <= 4 + 4 * bar; x++) {
            set(x, 7);
            set(x, 8);
        }
    return icon;
}

// By entry of battery_levels.
constexpr std::array<BatteryIcon, BATTERY_LEVELS> battery_icons = {
    battery_icon(3), battery_icon(2), battery_icon(1), battery_icon(0), battery_icon(0)};

// Value 1 white at full alpha, value 0 black at alpha 0.
static void battery_cursor_image(const BatteryIcon& icon) {
    hw_cursor_image(icon.data(), BATTERY_ICON_SIZE, 1, 255, 255, 255, 15, 0, 0, 0, 0, 0);
}

int battery_level() {
    const int raw = hw_battery_read();
    for (const BatteryThreshold& threshold : battery_thresholds)
        if (raw > threshold.above) return threshold.level;
    // The latch makes the LED and blink start once, not at each empty reading.
    if (!battery_empty_seen) {
        battery_empty_seen = 1;
        hw_battery_led(1);
        low_battery_blink = 1;
        hw_cursor_show(1);
    }
    return 0;
}

static const BatteryIcon& battery_icon_of(int level) {
    for (int i = 0; i < BATTERY_LEVELS; i++)
        if (battery_levels[i] == level) return battery_icons[i];
    return battery_icons[BATTERY_LEVELS - 1];
}

void battery_icon_setup() {
    if (touchscreen_model) return;
    battery_cursor_image(battery_icons[0]);
    hw_cursor_move(SETUP_X, SETUP_Y);
    hw_cursor_show(1);
    hw_battery_led(0);
}

void battery_indicator_frame() {
    if (touchscreen_model) return;
    // Every 120th frame is also a 60th, so a blink started by this reading takes its first step in
    // the same call.
    if (frames_drawn % LEVEL_EVERY == 0) {
        battery_cursor_image(battery_icon_of(battery_level()));
        hw_cursor_move(FRAME_X, FRAME_Y);
    }
    if (frames_drawn % BLINK_EVERY == 0 && low_battery_blink) {
        battery_icon_blink_on = battery_icon_blink_on == 0 ? 1 : 0;
        hw_cursor_show(battery_icon_blink_on);
    }
}

void battery_icon_toggle() {
    if (low_battery_blink) return;
    // The flag flips on the touchscreen model too; only the cursor call is skipped there.
    battery_icon_enabled = battery_icon_enabled == 0 ? 1 : 0;
    if (!touchscreen_model) hw_cursor_show(battery_icon_enabled);
}
