// FM core B: an integer, table-driven emulation of the console's FM chip: nine
// two-operator channels (or six channels and five drums in rhythm mode), run
// directly at the output sample rate. Every rate inside the chip (phase steps,
// envelope clock, LFOs, noise) is scaled by (clock / 72) / rate.
#pragma once

#include <cstdint>

// Envelope states of a slot.
enum : uint8_t {
    FM_B_ENV_OFF = 0,
    FM_B_ENV_RELEASE = 1,
    FM_B_ENV_SUSTAIN = 2,
    FM_B_ENV_DECAY = 3,
    FM_B_ENV_ATTACK = 4,
    FM_B_ENV_DUMP = 5, // fast fall to silence before the attack of a new note
};

enum {
    FM_B_MAX_CHIPS = 4,
    FM_B_CHANNELS = 9,
    FM_B_INSTRUMENTS = 19,
    FM_B_LEVEL_ENTRIES = 5632, // 11 octaves of 256 levels, each as +/- pair
    FM_B_SINE_ENTRIES = 2048,  // full sine, then half sine
    FM_B_SILENT_ENV = 176,     // envelope attenuations from here on are inaudible
};

// One operator.
struct FmBSlot {
    uint32_t attack_rate;   // 0 when AR is 0, else 16 + 4 x AR
    uint32_t decay_rate;    // same form from DR
    uint32_t release_rate;  // same form from RR
    uint8_t rate_key_shift; // 0 with KSR set, else 2
    uint8_t scale_shift;    // 31 for KSL 0, else 3 - KSL
    uint8_t rate_offset;    // channel rate_key >> rate_key_shift
    uint8_t multiplier;     // twice the frequency multiple
    uint32_t phase;         // bits 16 to 25 index a waveform
    uint32_t phase_step;
    uint8_t feedback_shift; // 0 for no feedback, else FB + 8
    int32_t modulator_history[2]; // two latest modulator outputs, older first
    uint8_t sustained_tone; // 0x20 sustained, 0 percussive
    uint8_t state;          // FM_B_ENV_*
    uint32_t total_level;   // envelope units (0.375 dB)
    int32_t scaled_level;   // total_level plus key-scale attenuation
    int32_t volume;         // envelope attenuation, 0 loudest to 255 silent
    uint32_t sustain_level;
    uint8_t dump_shift, dump_row;
    uint8_t attack_shift, attack_row;
    uint8_t decay_shift, decay_row;
    uint8_t release_shift, release_row;
    uint8_t hold_release_shift, hold_release_row;
    uint32_t key;           // bit 0 channel key, bit 1 rhythm key
    uint32_t tremolo_mask;  // all ones with AM set
    uint8_t vibrato_flag;   // 0x40 with VIB set
    uint32_t wave;          // 0 full sine, 1024 half sine
};

struct FmBChannel {
    FmBSlot slots[2];          // 0 modulator, 1 carrier
    uint32_t pitch_word;       // block x 512 + F-number
    uint32_t base_step;        // phase step before the multiplier
    uint32_t scale_attenuation; // key-scale attenuation of the pitch
    uint8_t rate_key;          // pitch_word >> 8
    uint8_t sustain_flag;      // 0x20 with the sustain bit set
};

typedef void (*FmBWriteHook)(void* arg, int value);

struct FmBChip {
    FmBChannel channels[FM_B_CHANNELS];
    uint8_t volume_regs[FM_B_CHANNELS]; // last values of registers 0x30-0x38
    uint32_t envelope_ticks;
    uint32_t envelope_clock;        // 16.16
    uint32_t envelope_clock_step;
    uint32_t envelope_clock_period; // 65536
    uint8_t rhythm;                 // register 0x0E & 0x3F; bit 5 rhythm mode
    uint32_t tremolo_pos, tremolo_step; // 8.24
    uint32_t vibrato_pos, vibrato_step; // 8.24
    uint32_t noise_register;        // 23-bit shift register
    uint32_t noise_clock, noise_clock_step; // 16.16
    uint8_t instruments[FM_B_INSTRUMENTS][8]; // 0 user, 1-15 built in, 16-18 drums
    FmBWriteHook write_hook;        // called before every data write when set
    void* write_hook_arg;
    uint32_t pitch_steps[1024];     // phase step per doubled F-number at block 7
    uint8_t address;
    uint8_t status;
    int clock, rate;
    double step_ratio;              // (clock / 72) / rate
};

// Module state.
extern FmBChip* fm_b_chips[FM_B_MAX_CHIPS];
extern int fm_b_chip_count;
extern int fm_b_table_users;
extern FmBChip* fm_b_last_chip;
extern int32_t fm_b_level_table[FM_B_LEVEL_ENTRIES];
extern int32_t fm_b_sine_table[FM_B_SINE_ENTRIES];

// Creates `chips` chips (1 to 4) for a clock and an output rate in Hz.
// Returns 0 (also for a count below 1, creating nothing), or -1 when chips
// exist already, the count is above 4 or a chip cannot be allocated.
int fm_b_init(int chips, int clock, int rate);
// Frees every chip.
void fm_b_shutdown();
// Returns the chip to its power-on state (rhythm mode off, every key released).
void fm_b_reset(int chip);
// a even: address latch; a odd: data write to the latched register.
void fm_b_write_port(int chip, int a, int value);
void fm_b_write_register(FmBChip* chip, int reg, int value);
// Applies eight instrument bytes to the channel's two slots, as register
// writes 0x00-0x07 apply them to a channel playing the user instrument.
void fm_b_load_instrument(FmBChip* chip, int channel, int first_slot, const uint8_t* bytes);
// Writes count samples to streams[0] (melodic channels) and streams[1]
// (rhythm voices).
void fm_b_render(int chip, int16_t* const* streams, int count);
// a odd: 3; a even: the status bits (always 0).
int fm_b_read(int chip, int a);
void fm_b_set_callback(int chip, FmBWriteHook hook, void* arg);
