// FM core A: an integer, table-driven emulation of the console's FM chip
// (9 two-operator channels, 19 instruments, rhythm mode with five drums),
// advanced once per output sample at the host sample rate.
#pragma once

#include <cstdint>

// Envelope states of a slot.
enum {
    FM_A_ENV_IDLE = 0,    // after creation and reset: silent, no progress
    FM_A_ENV_ATTACK = 1,  // attack after key-on
    FM_A_ENV_DECAY = 2,   // decay towards the sustain level
    FM_A_ENV_HOLD = 3,    // held at the sustain level (sustained tones, key on)
    FM_A_ENV_SUSTAIN = 4, // falling at the release rate, key on (percussive tones)
    FM_A_ENV_RELEASE = 5, // after key-off
    FM_A_ENV_DONE = 6,    // finished; a carrier here silences its channel
};

// Slots of the rhythm voices: channel 6's two slots are the bass drum, the
// hi-hat and snare drum are channel 7's, the tom-tom and top cymbal channel 8's.
enum {
    FM_A_SLOT_BASS_MOD = 12,
    FM_A_SLOT_BASS = 13,
    FM_A_SLOT_HIHAT = 14,
    FM_A_SLOT_SNARE = 15,
    FM_A_SLOT_TOM = 16,
    FM_A_SLOT_CYMBAL = 17,
};

// Mask bits of the rhythm voices (bits 0 to 8 are the melodic channels).
enum : uint32_t {
    FM_A_MASK_HIHAT = 1u << 9,
    FM_A_MASK_CYMBAL = 1u << 10,
    FM_A_MASK_TOM = 1u << 11,
    FM_A_MASK_SNARE = 1u << 12,
    FM_A_MASK_BASS = 1u << 13,
};

// One operator of an instrument.
struct FmAPatch {
    int total_level;     // 0-63, steps of 0.75 dB (modulators)
    int feedback;        // 0-7, modulators only
    int sustained;       // 1 sustained tone, 0 percussive
    int multiple;        // 0-15, frequency multiple index
    int attack_rate;     // 0-15
    int decay_rate;      // 0-15
    int sustain_level;   // 0-15, steps of 3 dB
    int release_rate;    // 0-15
    int key_scale_rate;  // 0 coarse, 1 fine
    int key_scale_level; // 0-3
    int tremolo;         // 0-1
    int vibrato;         // 0-1
    int waveform;        // 0 full sine, 1 half sine
};

// One operator slot.
struct FmASlot {
    FmAPatch* patch;     // one of the chip's instrument records, not owned
    int is_carrier;      // 0 modulator, 1 carrier
    int feedback_value;  // modulator: (output[0] + output[1]) >> 1
    int output[2];       // modulator: current and previous output
    const int* wave;     // 512-entry waveform table
    uint32_t phase;      // 18-bit phase accumulator
    uint32_t phase_step; // phase increment per sample
    uint32_t phase_index; // phase >> 9
    int fnum;            // F-number 0-511
    int block;           // octave block 0-7
    int volume;          // 4 x channel volume (0-60): the carrier's level
    int sustain;         // channel sustain bit
    uint32_t total_attenuation; // total level plus level key scaling
    uint32_t rate_key;   // rate key scale 0-15
    int env_state;       // FM_A_ENV_*
    uint32_t env_phase;  // bits 15-21: envelope level; bit 22 ends the attack
    uint32_t env_step;   // envelope increment per sample
    uint32_t env_out;    // attenuation of the last sample, at most 127
    const int* vibrato_source; // the chip's vibrato_factor
    const int* tremolo_source; // the chip's tremolo_level
};

struct FmAChannel {
    int instrument; // 0-18
    FmASlot* modulator;
    FmASlot* carrier;
};

struct FmAChip {
    int address;          // latch of fm_a_write_port_alt
    uint8_t regs[64];     // last value written to each register
    int key_was_on[18];   // scratch of a register write: key state before it
    int rhythm_mode;
    uint32_t vibrato_phase;
    int vibrato_factor;   // 256 = no change
    uint32_t tremolo_phase;
    int tremolo_level;    // 0-12
    uint32_t noise_seed;  // 16-bit shift register
    int noise_bit;
    int noise_a_level, noise_b_level;
    uint32_t noise_a_phase, noise_b_phase;
    int noise_a_index, noise_b_index;
    uint32_t noise_a_step, noise_b_step;
    FmAChannel* channels[9];
    FmASlot* slots[18];   // slot 2k: channel k's modulator, 2k + 1 its carrier
    FmAPatch* patches[38]; // instrument i: modulator at 2i, carrier at 2i + 1
    uint32_t mask;        // muted voices
    int master_volume;
};

// Tables: built for a chip clock and a sample rate before any chip is created.
void fm_a_build_tables(int clock, int rate);
void fm_a_set_rate(int clock, int rate);
void fm_a_release_tables();

// Life cycle. fm_a_create returns nullptr when memory runs out, having
// released everything it had allocated.
FmAChip* fm_a_create();
void fm_a_destroy(FmAChip* chip);
void fm_a_reset(FmAChip* chip);
void fm_a_load_patch_set(FmAChip* chip, int set);
void fm_a_copy_patch(FmAChip* chip, int index, const FmAPatch& patch);
void fm_a_unpack_patch(const uint8_t bytes[8], FmAPatch records[2]);
uint32_t fm_a_set_mask(FmAChip* chip, uint32_t mask);
uint32_t fm_a_toggle_mask(FmAChip* chip, uint32_t bits);

// Register interface.
void fm_a_write_port(FmAChip* chip, int port, int value);
void fm_a_write_port_alt(FmAChip* chip, int port, int value);
void fm_a_write_register(FmAChip* chip, int address, int value);
void fm_a_refresh(FmAChip* chip);

// Sample generation: streams[0] gets the melodic channels, streams[1] the
// rhythm voices, count samples each from index 0.
void fm_a_render(FmAChip* chip, int16_t* const streams[2], int count);
int fm_a_sample(FmAChip* chip);
