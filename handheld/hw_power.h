// Mixer volume, battery LED and battery level.
#pragma once

// Mixer PCM volume: b the left channel, a the right, each 0..132 scaled to 80 %.
int hw_set_volume(int a, int b);
void hw_battery_led(int on);
// Raw level from "/dev/batt"; 0 when it cannot be read.
int hw_battery_read();
