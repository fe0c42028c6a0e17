/*
 * Replaces sound, palette, flip and on-screen message with functions that mostly log into the
 * global fake_calls, which a test clears, lets the machine run and then inspects. FM detection
 * goes through the machine's own state instead, and the chip blocks are plain globals copied whole
 * on restore. These definitions share names with fakes_hardware.cpp and fakes_sound.cpp, so a
 * program links either this file or those.
 */
#include "tests/machine/fakes.h"

#include "handheld/hw_display.h"
#include "handheld/hw_palette.h"
#include "machine/machine.h"
#include "sound/audio.h"
#include "sound/fm.h"
#include "sound/psg.h"

#include <cstring>

FakeCalls fake_calls;

// Clears the log only; the palette shadow, FM registers and PSG block keep their contents from one
// test to the next.
void fake_reset_calls() { fake_calls = FakeCalls{}; }

// Sound: the entry points the ports and the frame loop reach.
AudioState audio;
int audio_init() { return ++fake_calls.audio_inits, 1; }
void audio_reset() { fake_calls.audio_resets++; }
void audio_shutdown() { fake_calls.audio_shutdowns++; }
void audio_step_line(int line) { fake_calls.audio_lines.push_back(line); }
void audio_mix_stereo(int16_t*, int) {}
void psg_port_write(int value) { fake_calls.psg_writes.push_back(value); }
void psg_stereo_port_write(int value) { fake_calls.stereo_writes.push_back(value); }
void fm_port_write(int is_data, int value) { fake_calls.fm_writes.emplace_back(is_data, value); }
int fm_detect_read() { return machine.fm_detect; }
void fm_detect_write(int value) { machine.fm_detect = uint8_t(value); }

// The chip blocks a save state carries.
FmRegisterFile fm_regs;
int fm_regs_size() { return sizeof fm_regs; }
void* fm_regs_ptr() { return &fm_regs; }
void fm_regs_restore(const void* block) { std::memcpy(&fm_regs, block, sizeof fm_regs); }
PsgChip psg_chip;
void* psg_context(int) { return &psg_chip; }
int psg_context_size() { return sizeof psg_chip; }
// Accepts a block only when its latched register is 0 to 7; 8 or -1 is refused.
int psg_context_valid(const void* block) {
    const PsgChip* chip = static_cast<const PsgChip*>(block);
    return chip->latched_register >= 0 && chip->latched_register <= 7;
}
void psg_restore(int, const void* block) { std::memcpy(&psg_chip, block, sizeof psg_chip); }

// The hardware layer: a palette, one back buffer that a flip keeps in place.
uint16_t hw_palette_shadow[512];
static uint8_t back_buffer[320 * 240];
HwLayer hw_rgb_layer = [] {
    HwLayer layer{};
    layer.current = back_buffer;
    return layer;
}();
// Two words per entry, so index must stay within 0 to 255: r 0x12, g 0x34, b 0x56 at index 3 store
// 0x3456 in word 6 and 0x12 in word 7.
void hw_palette_set(int r, int g, int b, int index) {
    hw_palette_shadow[2 * index] = uint16_t(g << 8 | b);
    hw_palette_shadow[2 * index + 1] = uint16_t(r);
}
void hw_palette_upload() { fake_calls.palette_uploads++; }
void hw_flip(int) { fake_calls.flips++; }

// The front end's on-screen message.
void osd_message_set(int message) { fake_calls.osd_messages.push_back(message); }
