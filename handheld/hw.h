// Everything the hardware layer offers the rest of the program.
#pragma once

#include "handheld/hw_buttons.h"
#include "handheld/hw_clock.h"
#include "handheld/hw_coprocessor.h"
#include "handheld/hw_cursor.h"
#include "handheld/hw_device.h"
#include "handheld/hw_display.h"
#include "handheld/hw_palette.h"
#include "handheld/hw_platform.h"
#include "handheld/hw_power.h"
#include "handheld/hw_sound.h"
#include "handheld/hw_text.h"
#include "handheld/hw_timer.h"
