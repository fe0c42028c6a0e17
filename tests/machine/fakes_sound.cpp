// The sound chips as the machine reaches them: port entry points, the
// per-line step and the blocks a save state carries, recording their calls.
#include "tests/machine/fakes.h"

#include "machine/machine.h"
#include "sound/audio.h"
#include "sound/fm.h"
#include "sound/psg.h"

#include <cstring>

AudioState audio;
// Counts the call, then yields 1 through the comma operator whatever the count is.
int audio_init() { return ++fake_calls.audio_inits, 1; }
void audio_reset() { fake_calls.audio_resets++; }
void audio_shutdown() { fake_calls.audio_shutdowns++; }
// Keeps the line numbers in call order, so a test can compare the whole sequence of a frame, 0 to
// 261 on NTSC.
void audio_step_line(int line) { fake_calls.audio_lines.push_back(line); }
void audio_mix_stereo(int16_t*, int) {}
void psg_port_write(int value) { fake_calls.psg_writes.push_back(value); }
void psg_stereo_port_write(int value) { fake_calls.stereo_writes.push_back(value); }
void fm_port_write(int is_data, int value) { fake_calls.fm_writes.emplace_back(is_data, value); }
int fm_detect_read() { return machine.fm_detect; }
// Only the low byte is kept, so writing 0x1FF makes the next fm_detect_read return 0xFF.
void fm_detect_write(int value) { machine.fm_detect = uint8_t(value); }

FmRegisterFile fm_regs;
int fm_regs_size() { return sizeof fm_regs; }
void* fm_regs_ptr() { return &fm_regs; }
// Copies the full register file, so the block must hold at least fm_regs_size() bytes.
void fm_regs_restore(const void* block) { std::memcpy(&fm_regs, block, sizeof fm_regs); }
PsgChip psg_chip;
void* psg_context(int) { return &psg_chip; }
int psg_context_size() { return sizeof psg_chip; }
// Accepts every block without looking at its contents.
int psg_context_valid(const void*) { return 1; }
void psg_restore(int, const void* block) { std::memcpy(&psg_chip, block, sizeof psg_chip); }
