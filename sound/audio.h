// The sound side of the console: starts and stops the PSG and the FM chip,
// renders each scanline's share of a frame's samples into four streams, and
// mixes a finished frame into interleaved 16-bit stereo.
#pragma once

#include <cstdint>

// Streams: 0 PSG left, 1 PSG right, 2 FM melodic channels, 3 FM rhythm voices.
enum { AUDIO_STREAMS = 4 };

struct AudioState {
    int* line_sample_pos;            // per scanline: stream position reached when it ends
    int16_t* streams[AUDIO_STREAMS]; // one frame each; null while audio is stopped
    int fm_core;                     // FM_OFF, FM_CORE_A or FM_CORE_B; set by the front end
    int enabled;                     // 1 after a successful audio_init
    int fps;                         // 50 or 60; set by the front end
    int buffer_bytes;                // bytes of one stream
    int samples_per_frame;           // sample_rate / fps
    int sample_rate;                 // Hz, 8000 to 48000; set by the front end
    int samples_done;                // samples of the current frame due so far (they
                                     // are rendered when needed, see audio.cpp)
    int fm_clock;                    // Hz; set by the front end
    int psg_clock;                   // Hz; set by the front end
    int lines_per_frame;             // 262 NTSC, 313 PAL
};

extern AudioState audio;

// Once per game, after the front end has set the configuration fields,
// machine.display and machine.fm_setting. 1 ready; 0 refused (rate outside
// 8000-48000 Hz, or out of memory): no streams, the mixer writes silence.
int audio_init();
void audio_reset();
void audio_shutdown();

// At the end of each scanline, lines 0 to lines_per_frame - 1 in order; the
// last line completes the frame. Lines outside the frame render nothing. The
// line's samples are due now; the PSG's and the FM's are rendered when a write
// or a reset is about to change the chip, and at the end of the frame.
void audio_step_line(int line);
// Writes count interleaved left/right pairs of the frame, PSG plus the average
// of the two FM streams, held at the 16-bit limits.
void audio_mix_stereo(int16_t* out, int count);

// Port entry points of the console's I/O handlers.
void psg_port_write(int value);
void psg_stereo_port_write(int value);
void fm_port_write(int is_data, int value);
int fm_detect_read();
void fm_detect_write(int value);
