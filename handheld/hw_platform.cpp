// The platform table chosen at start-up.
#include "handheld/hw_platform.h"

const HwPlatform* hw_platform = nullptr;

void hw_platform_select(const HwPlatform* platform) { hw_platform = platform; }
