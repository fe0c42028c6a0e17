/*
 * Turns message codes into timed text: setting a code only stores it, and drawing does the
 * formatting and the countdown.
 */
#include "frontend/osd.h"

#include <cstdio>

#include "handheld/hw_text.h"
#include "machine/state.h"

OsdMessage osd_message;

struct OsdText {
    const char* format;  // formatted with save_slot
    int frames;
};

// By code, 1 to 7.
static const OsdText osd_texts[] = {
    {"Save slot changed to %d", 20},    {"State saved to slot %d", 100},
    {"FAILED to save to slot %d!", 100}, {"State loaded from slot %d", 100},
    {"FAILED to load from slot %d!", 100}, {"Using SMS-GG Compatibility mode", 100},
    {"FAILED to save the battery RAM!", 100},
};
constexpr int OSD_CODES = sizeof osd_texts / sizeof osd_texts[0];

// There is a single pending place, so a newer code replaces one not yet taken.
void osd_message_set(int code) { osd_message.code = code; }

void osd_message_draw(int x, int y) {
    if (osd_message.frames_left != 0) {
        hw_printf(nullptr, x, y, "%s", osd_message.text);
        osd_message.frames_left--;
        return;
    }
    const int code = osd_message.code;
    // Cleared before the range check, so that an unknown code is dropped at once.
    osd_message.code = 0;
    if (code < 1 || code > OSD_CODES) return;
    const OsdText& message = osd_texts[code - 1];
    // save_slot is read now, not when the code was queued; texts without %d ignore it.
    std::snprintf(osd_message.text, sizeof osd_message.text, message.format, save_slot);
    osd_message.frames_left = message.frames;
}
