// Sound output: "/dev/dsp", a ring of eight one-frame slots and the sound
// thread that plays them one after another. The thread's position is the only
// pacing of the emulation.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int SOUND_RING_SLOTS = 8;
constexpr int HW_SOUND_SAMPLE_BYTES = 1411200;

struct HwSoundBuffer {
    uint16_t samples_per_frame;  // per channel, rate / fps
    uint16_t frame_bytes;        // one slot
    int16_t samples[HW_SOUND_SAMPLE_BYTES / 2];  // interleaved left, right
};
extern HwSoundBuffer hw_sound_buffer;

// Slot i starts 2 * i * frame_bytes bytes into the samples; the gaps between
// slots are cleared and never played.
extern int16_t* sound_ring[SOUND_RING_SLOTS];

// The slot last handed to the device; written by the sound thread only.
extern std::atomic<int> sound_ring_pos;
// Nonzero: the thread writes nothing (it starts paused).
extern std::atomic<int> hw_sound_paused;
// Nonzero: the thread ends at its next turn.
extern std::atomic<int> hw_sound_quit;

// (Re)opens the device for a game, lays the ring out for the frame size the
// device grants, clears it, and starts the thread on the first call. Call
// only while the thread is paused. Returns the rate the device granted (the
// one asked when there is no device).
int hw_sound_open(int rate, int bits, int stereo, int fps);
void hw_sound_pause(int paused);
// The thread's entry.
void* hw_sound_thread(void* arg);
// Raises hw_sound_quit and waits until the thread has returned.
void hw_sound_stop();
