// The program without the battery indicator: its hooks do nothing.
#include "frontend/battery.h"

void battery_icon_setup() {}
void battery_indicator_frame() {}
void battery_icon_toggle() {}
