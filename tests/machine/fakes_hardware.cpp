// The hardware layer's palette, back buffer and flip, the sound thread's
// release and the front end's on-screen message.
#include "tests/machine/fakes.h"

#include "handheld/hw_display.h"
#include "handheld/hw_palette.h"
#include "handheld/hw_sound.h"

FakeCalls fake_calls;

void fake_reset_calls() { fake_calls = FakeCalls{}; }

uint16_t hw_palette_shadow[512];
static uint8_t back_buffer[320 * 240];
HwLayer hw_rgb_layer = [] {
    HwLayer layer{};
    layer.current = back_buffer;
    return layer;
}();
void hw_palette_set(int r, int g, int b, int index) {
    hw_palette_shadow[2 * index] = uint16_t(g << 8 | b);
    hw_palette_shadow[2 * index + 1] = uint16_t(r);
}
void hw_palette_upload() { fake_calls.palette_uploads++; }
void hw_flip(int) { fake_calls.flips++; }
void hw_sound_pause(int) {}

void osd_message_set(int message) { fake_calls.osd_messages.push_back(message); }
