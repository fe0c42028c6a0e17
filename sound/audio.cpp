#include "sound/audio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "handheld/hw_sound.h"
#include "machine/machine.h"
#include "sound/fm.h"
#include "sound/psg.h"

AudioState audio;

// Copy of machine.fm_setting taken by audio_init: gates FM rendering and mixing.
static int fm_on = 0;

// The register file as the program starts: what a new game's FM chip holds.
static const FmRegisterFile fm_power_on_state = {};

// The PSG's and the FM chip's samples are rendered only when something is
// about to change what the chip plays (a write, the stereo byte, an FM data
// byte, a reset) and when the frame ends; until then the lines only move the
// position they are due up to (audio.samples_done). A chip's samples do not
// depend on how a stretch is split into calls, so the streams hold what
// rendering every line's share at its end gives, a write still takes effect
// at its place in the frame, and the FM cores get the long stretches they
// make fastest. psg_done and fm_done are where each pair of streams is
// rendered up to.
static int psg_done = 0;
static int fm_done = 0;

static void free_streams() {
    for (int16_t*& stream : audio.streams) {
        std::free(stream);
        stream = nullptr;
    }
}

static bool streams_ready() {
    for (const int16_t* stream : audio.streams)
        if (!stream) return false;
    return true;
}

int audio_init() {
    fm_on = machine.fm_setting;
    bool replay = audio.enabled && fm_on;
    if (audio.enabled) {
        psg_stop();
        fm_stop();
    }
    // Also releases what an earlier start that ran out of memory left.
    free_streams();
    audio.enabled = 0;
    // A new game never inherits the previous game's FM registers or keys.
    fm_regs_restore(&fm_power_on_state);

    if ((unsigned)audio.sample_rate - 8000u > 40000u || audio.fps <= 0) return 0;
    audio.samples_per_frame = audio.sample_rate / audio.fps;
    audio.buffer_bytes = 2 * audio.samples_per_frame;

    std::free(audio.line_sample_pos);
    audio.line_sample_pos = nullptr;
    audio.samples_done = 0;
    psg_done = 0;
    fm_done = 0;
    audio.lines_per_frame = machine.display == DISPLAY_NTSC ? 262 : 313;
    audio.line_sample_pos = (int*)std::malloc(sizeof(int) * audio.lines_per_frame);
    if (!audio.line_sample_pos) return 0;
    double per_line = 1.0 / (double)audio.lines_per_frame;
    for (int i = 0; i < audio.lines_per_frame; i++)
        audio.line_sample_pos[i] = (int)((double)(i * audio.samples_per_frame) * per_line);

    for (int16_t*& stream : audio.streams) {
        stream = (int16_t*)std::calloc(1, (size_t)audio.buffer_bytes);
        if (!stream) {
            free_streams();
            return 0;
        }
    }

    psg_init(0, audio.psg_clock, audio.sample_rate);
    fm_start();
    audio.enabled = 1;
    hw_sound_pause(0);
    if (replay) fm_regs_restore(&fm_power_on_state);
    return 1;
}

// Renders the PSG samples due so far in this frame.
static void psg_catch_up() {
    const int count = audio.samples_done - psg_done;
    if (count < 1 || !streams_ready()) return;
    int16_t* psg_pair[2] = {audio.streams[0] + psg_done, audio.streams[1] + psg_done};
    psg_render(0, psg_pair, count);
    psg_done = audio.samples_done;
}

// Renders the FM samples due so far in this frame.
static void fm_catch_up() {
    const int count = audio.samples_done - fm_done;
    if (count < 1 || !fm_on || !streams_ready()) return;
    int16_t* fm_pair[2] = {audio.streams[2] + fm_done, audio.streams[3] + fm_done};
    fm_render(fm_pair, count);
    fm_done = audio.samples_done;
}

void audio_reset() {
    if (!audio.enabled) return;
    psg_catch_up();
    psg_reset(0);
    fm_catch_up();
    fm_reset();
}

void audio_shutdown() {
    if (!audio.enabled) return;
    free_streams();
    psg_stop();
    fm_stop();
}

void audio_step_line(int line) {
    if (!audio.enabled || !streams_ready()) return;
    if (line < 0 || line >= audio.lines_per_frame) return;
    const int p = audio.samples_done;
    if (line == audio.lines_per_frame - 1) {
        // The last line completes the frame whatever the table says.
        audio.samples_done = audio.samples_per_frame;
        psg_catch_up();
        fm_catch_up();
        audio.samples_done = psg_done = fm_done = 0;
    } else {
        const int end = std::min(audio.line_sample_pos[line], audio.samples_per_frame);
        if (end < p) {
            // Lines out of order move the position back: what was due
            // before is rendered first, and the next line renders from here.
            psg_catch_up();
            psg_done = end;
            fm_catch_up();
            fm_done = end;
        }
        audio.samples_done = end;
    }
}

static int16_t saturate(int sum) {
    return (int16_t)std::clamp(sum, -32768, 32767);
}

void audio_mix_stereo(int16_t* out, int count) {
    if (count <= 0) return;
    // Without streams (audio never started or refused its rate) the frame is silence,
    // and a request longer than a frame is padded with silence.
    int mixed = streams_ready() ? std::min(count, audio.samples_per_frame) : 0;
    const int16_t* psg_left = audio.streams[0];
    const int16_t* psg_right = audio.streams[1];
    const int16_t* fm_melody = audio.streams[2];
    const int16_t* fm_rhythm = audio.streams[3];
    if (fm_on) {
        for (int i = 0; i < mixed; i++) {
            int f = (fm_melody[i] + fm_rhythm[i]) >> 1;
            out[2 * i] = saturate(psg_left[i] + f);
            out[2 * i + 1] = saturate(psg_right[i] + f);
        }
    } else {
        for (int i = 0; i < mixed; i++) {
            out[2 * i] = psg_left[i];
            out[2 * i + 1] = psg_right[i];
        }
    }
    std::memset(out + 2 * mixed, 0, sizeof(int16_t) * 2 * (size_t)(count - mixed));
}

void psg_port_write(int value) {
    if (!audio.enabled) return;
    psg_catch_up();
    psg_write(0, value);
}

void psg_stereo_port_write(int value) {
    if (!audio.enabled) return;
    psg_catch_up();
    psg_set_stereo(0, value);
}

void fm_port_write(int is_data, int value) {
    if (!audio.enabled || !machine.fm_setting) return;
    if (is_data & 1) fm_catch_up(); // the address latch alone changes no sound
    fm_write(is_data, value);
}

int fm_detect_read() {
    return machine.fm_detect;
}

void fm_detect_write(int value) {
    machine.fm_detect = (uint8_t)value;
}
