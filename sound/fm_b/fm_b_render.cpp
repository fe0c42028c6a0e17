// Sample generation: LFOs, operators, rhythm voices, envelopes, phases, noise.
#include "sound/fm_b/fm_b_internal.h"
#include "sound/fm_b/fm_b_tables.h"

// Percussion slots of the chip last rendered.
static FmBSlot* fm_b_high_hat;
static FmBSlot* fm_b_snare_drum;
static FmBSlot* fm_b_tom_tom;
static FmBSlot* fm_b_top_cymbal;

static const uint32_t TREMOLO_LENGTH = 210u << 24;

// Envelope attenuation of a slot; the tremolo deepens it when AM is set.
static inline uint32_t slot_env(const FmBSlot& slot, uint32_t am) {
    return (uint32_t)slot.scaled_level + (uint32_t)slot.volume + (am & slot.tremolo_mask);
}

// One operator: the waveform gives a level index, the envelope moves it down
// the level table (32 entries per envelope unit).
static inline int32_t operator_out(const FmBSlot& slot, uint32_t env, uint32_t x) {
    const uint32_t p = (uint32_t)fm_b_sine_table[slot.wave + ((x >> 16) & 1023)] + 32 * env;
    return p < FM_B_LEVEL_ENTRIES ? fm_b_level_table[p] : 0;
}

// A two-operator channel; returns the carrier's output. The carrier is
// modulated by the modulator's output of the previous sample, the modulator
// by the sum of its two latest outputs. envs: the modulator's and the
// carrier's envelope attenuation.
static inline int32_t channel_out(FmBChannel& channel, const uint32_t* envs) {
    FmBSlot& mod = channel.slots[0];
    FmBSlot& car = channel.slots[1];
    const int32_t older = mod.modulator_history[0];
    const int32_t pm_in = mod.modulator_history[1];
    int32_t out = 0;
    if (envs[0] < FM_B_SILENT_ENV) {
        const int32_t f = mod.feedback_shift ? (older + pm_in) << mod.feedback_shift : 0;
        out = operator_out(mod, envs[0], (mod.phase & 0xFFFF0000u) + (uint32_t)f);
    }
    mod.modulator_history[0] = pm_in;
    mod.modulator_history[1] = out;
    if (envs[1] >= FM_B_SILENT_ENV) return 0;
    // pm_in << 17 leaves the low half of the phase alone, so its fraction
    // carries nothing into the waveform position and needs no clearing
    return operator_out(car, envs[1], car.phase + ((uint32_t)pm_in << 17));
}

static inline int32_t voice_out(const FmBSlot& slot, uint32_t env, uint32_t x) {
    return env < FM_B_SILENT_ENV ? operator_out(slot, env, x) : 0;
}

// Each slot's envelope attenuation (slot 2c channel c's modulator, 2c + 1 its
// carrier) for the amplitude LFO value it was worked out with. A slot's
// changes only when that value does, when an envelope tick moves the slot or
// at a register write: a render works them out as they change.
struct SlotEnvelopes {
    uint32_t env[2 * FM_B_CHANNELS];
    uint32_t am;
};

static void work_out_envelopes(const FmBChip* chip, uint32_t am, SlotEnvelopes& envs) {
    for (int i = 0; i < 2 * FM_B_CHANNELS; i++)
        envs.env[i] = slot_env(chip->channels[i >> 1].slots[i & 1], am);
    envs.am = am;
}

// The five drums. High hat, snare drum and top cymbal take fixed waveform
// positions chosen from bits of the high-hat and cymbal phases and the noise.
static int32_t rhythm_out(FmBChip* chip, const uint32_t* envs) {
    const uint32_t noise = chip->noise_register & 1;
    int32_t sum = 2 * channel_out(chip->channels[6], envs + 12);

    const uint32_t h = fm_b_high_hat->phase >> 16;
    const uint32_t c = fm_b_top_cymbal->phase >> 16;
    const bool r1 = (((h >> 2) ^ (h >> 7)) | (h >> 3)) & 1;
    const bool c35 = ((c >> 3) | (c >> 5)) & 1;

    uint32_t ph = r1 ? 0x234 : 0xD0;
    if (c35) ph = 0x234;
    if (noise) ph = (ph & 0x200) ? 0x2D0 : 0x34;
    sum += 2 * voice_out(*fm_b_high_hat, envs[14], ph << 16);

    ph = (h & 0x100) ? 0x200 : 0x100;
    if (noise) ph ^= 0x100;
    sum += 2 * voice_out(*fm_b_snare_drum, envs[15], ph << 16);

    sum += 2 * voice_out(*fm_b_tom_tom, envs[16], fm_b_tom_tom->phase);

    ph = (r1 || c35) ? 0x300 : 0x100;
    sum += 2 * voice_out(*fm_b_top_cymbal, envs[17], ph << 16);
    return sum;
}

static inline int16_t limit(int32_t v) {
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return (int16_t)v;
}

// The rate at which a slot's envelope steps in its present state, as the
// tick shift and increment row: none (false) for a slot that is off, a
// sustained tone held in sustain and a slot in release that takes no release
// steps. A percussive tone keeps fading at its release rate while keyed.
static inline bool envelope_rate(const FmBSlot& slot, const FmBChannel& channel, bool releases,
                                 uint8_t& shift, uint8_t& row) {
    switch (slot.state) {
    case FM_B_ENV_DUMP:
        shift = slot.dump_shift;
        row = slot.dump_row;
        return true;
    case FM_B_ENV_ATTACK:
        shift = slot.attack_shift;
        row = slot.attack_row;
        return true;
    case FM_B_ENV_DECAY:
        shift = slot.decay_shift;
        row = slot.decay_row;
        return true;
    case FM_B_ENV_SUSTAIN:
        if (slot.sustained_tone) return false;
        shift = slot.release_shift;
        row = slot.release_row;
        return true;
    case FM_B_ENV_RELEASE: {
        if (!releases) return false;
        const bool own_rate = slot.sustained_tone && !channel.sustain_flag;
        shift = own_rate ? slot.release_shift : slot.hold_release_shift;
        row = own_rate ? slot.release_row : slot.hold_release_row;
        return true;
    }
    default: return false;
    }
}

// A slot's envelope on this tick: a rate of shift s steps on every 2^s-th
// tick, by the increment its row gives for the tick. True when it stepped.
static inline bool envelope_step(FmBSlot& slot, const FmBChannel& channel, uint32_t ticks,
                                 bool releases) {
    uint8_t shift, row;
    if (!envelope_rate(slot, channel, releases, shift, row)) return false;
    if (ticks & ((1u << shift) - 1)) return false;
    const int32_t inc = fm_b_envelope_steps[row + ((ticks >> shift) & 7)];
    switch (slot.state) {
    case FM_B_ENV_DUMP:
        slot.volume += inc;
        if (slot.volume >= 255) {
            slot.volume = 255;
            slot.state = FM_B_ENV_ATTACK;
            slot.phase = 0;
        }
        break;
    case FM_B_ENV_ATTACK:
        // Exponential attack: the step shrinks as the level rises.
        slot.volume += (inc * ~slot.volume) >> 2;
        if (slot.volume <= 0) {
            slot.volume = 0;
            slot.state = FM_B_ENV_DECAY;
        }
        break;
    case FM_B_ENV_DECAY:
        slot.volume += inc;
        if ((uint32_t)slot.volume >= slot.sustain_level) slot.state = FM_B_ENV_SUSTAIN;
        break;
    case FM_B_ENV_SUSTAIN:
        slot.volume += inc;
        if (slot.volume > 255) slot.volume = 255;
        break;
    default: // release
        slot.volume += inc;
        if (slot.volume >= 255) {
            slot.volume = 255;
            slot.state = FM_B_ENV_OFF;
        }
        break;
    }
    return true;
}

// The slots whose envelopes can move before the next register write, with
// whether each takes release steps. Melody modulators do not release: they
// keep their level while the carrier fades; in rhythm mode the drum
// modulators of channels 6 to 8 do. quiet: the ticks with any of these bits
// set step none of them (the bits below the smallest shift).
struct MovingSlots {
    int count;
    struct {
        FmBSlot* slot;
        const FmBChannel* channel;
        bool releases;
        int index;
    } slots[2 * FM_B_CHANNELS];
    uint32_t quiet;
};

// A slot stands still whatever the ticks, until a register write, when it
// takes no steps, when it has faded to silence in sustain, or when its rate
// is 0 (steps of 0) and its level has not reached the end of its state.
static bool stands_still(const FmBSlot& slot, const FmBChannel& channel, bool releases) {
    uint8_t shift, row;
    if (!envelope_rate(slot, channel, releases, shift, row)) return true;
    if (slot.state == FM_B_ENV_SUSTAIN && slot.volume == 255) return true;
    if (row != FM_B_ZERO_ROW) return false;
    switch (slot.state) {
    case FM_B_ENV_ATTACK: return slot.volume > 0;
    case FM_B_ENV_DECAY: return (uint32_t)slot.volume < slot.sustain_level;
    case FM_B_ENV_SUSTAIN: return slot.volume <= 255;
    default: return slot.volume < 255; // dump, release
    }
}

static uint32_t quiet_ticks(const MovingSlots& moving) {
    uint32_t quiet = ~0u;
    for (int k = 0; k < moving.count; k++) {
        uint8_t shift, row;
        if (envelope_rate(*moving.slots[k].slot, *moving.slots[k].channel, moving.slots[k].releases,
                          shift, row))
            quiet &= (1u << shift) - 1;
    }
    return quiet;
}

static void find_moving_slots(FmBChip* chip, bool rhythm, MovingSlots& moving) {
    moving.count = 0;
    for (int i = 0; i < 2 * FM_B_CHANNELS; i++) {
        FmBChannel& channel = chip->channels[i >> 1];
        FmBSlot& slot = channel.slots[i & 1];
        const bool releases = (i & 1) || (rhythm && i >= 12);
        if (!stands_still(slot, channel, releases))
            moving.slots[moving.count++] = {&slot, &channel, releases, i};
    }
    moving.quiet = quiet_ticks(moving);
}

// One envelope tick: the moving slots step, and their envelope attenuations
// follow; the others stand still.
static void envelope_tick(MovingSlots& moving, uint32_t ticks, SlotEnvelopes& envs) {
    if (ticks & moving.quiet) return;
    bool state_changed = false;
    for (int k = 0; k < moving.count; k++) {
        FmBSlot& slot = *moving.slots[k].slot;
        const uint8_t state = slot.state;
        if (!envelope_step(slot, *moving.slots[k].channel, ticks, moving.slots[k].releases))
            continue;
        envs.env[moving.slots[k].index] = slot_env(slot, envs.am);
        state_changed |= slot.state != state;
    }
    // a state of its own has a rate of its own
    if (state_changed) moving.quiet = quiet_ticks(moving);
}

// Vibrato moves the doubled F-number by a few steps. Near the top of the
// F-number range it passes 0x3FF; the step is then taken one block up from
// the halved value, where it belongs, instead of wrapping to a tiny F-number.
static inline uint32_t vibrato_step(const FmBChip* chip, uint32_t pitch_word, int offset) {
    const int doubled = 2 * (int)(pitch_word & 0x1FF) + offset;
    const int block = (int)(pitch_word >> 9);
    if (doubled <= 0x3FF) return chip->pitch_steps[doubled] >> (7 - block);
    const uint32_t step = chip->pitch_steps[doubled >> 1];
    return block < 7 ? step >> (6 - block) : step << 1;
}

// A slot's phase step of a sample: with vibrato, the step of the F-number
// the vibrato moves the note to.
static uint32_t phase_increment(const FmBSlot& slot, const FmBChannel& channel, const FmBChip* chip,
                                uint32_t pm) {
    if (!slot.vibrato_flag) return slot.phase_step;
    const uint32_t bf = channel.pitch_word;
    const int offset = fm_b_vibrato_table[pm + 8 * ((bf & 0x1C0) >> 6)];
    if (offset == 0) return slot.phase_step;
    return vibrato_step(chip, bf, offset) * slot.multiplier;
}

// Every slot's phase step for the vibrato step pm. They change only when pm
// or a register does, so a render works them out once for each pm.
static void phase_increments(const FmBChip* chip, uint32_t pm, uint32_t* increments) {
    for (int i = 0; i < 2 * FM_B_CHANNELS; i++) {
        const FmBChannel& channel = chip->channels[i >> 1];
        increments[i] = phase_increment(channel.slots[i & 1], channel, chip, pm);
    }
}

static inline void advance_noise(FmBChip* chip) {
    chip->noise_clock += chip->noise_clock_step;
    uint32_t n = chip->noise_clock >> 16;
    chip->noise_clock &= 0xFFFF;
    while (n--) {
        if (chip->noise_register & 1) chip->noise_register ^= 0x800302;
        chip->noise_register >>= 1;
    }
}

// What renders work out from a chip's registers and slots, kept from one
// render to the next until the chip changes otherwise (fm_b_chip_changed) or
// another chip is rendered: the slots whose envelopes can move, each slot's
// phase step for one vibrato step and its envelope attenuation for one
// amplitude LFO value. Slots that come to stand still stay among the moving
// ones until the list is found again, at most MOVING_SLOTS_SAMPLES samples on.
static struct {
    const FmBChip* chip; // whose; none after a change
    MovingSlots moving;
    int moving_age; // samples rendered since the moving slots were found
    uint32_t increments[2 * FM_B_CHANNELS];
    uint32_t increments_pm;
    SlotEnvelopes envs;
} worked_out;

static const int MOVING_SLOTS_SAMPLES = 256;

void fm_b_chip_changed() {
    worked_out.chip = nullptr;
}

// Brings what is worked out up to date for a render of this chip.
static void work_out_for(FmBChip* chip, bool rhythm) {
    if (chip != worked_out.chip) {
        worked_out.chip = chip;
        worked_out.increments_pm = ~0u; // none worked out yet
        worked_out.envs.am = ~0u;
    } else if (worked_out.moving_age < MOVING_SLOTS_SAMPLES) {
        return;
    }
    find_moving_slots(chip, rhythm, worked_out.moving);
    worked_out.moving_age = 0;
}

static void take_rhythm_slots(FmBChip* chip) {
    fm_b_high_hat = &chip->channels[7].slots[0];
    fm_b_snare_drum = &chip->channels[7].slots[1];
    fm_b_tom_tom = &chip->channels[8].slots[0];
    fm_b_top_cymbal = &chip->channels[8].slots[1];
    fm_b_last_chip = chip;
}

void fm_b_render(int chip_number, int16_t* const* streams, int count) {
    FmBChip* chip = fm_b_chip_at(chip_number);
    if (!chip || count < 1) return;
    if (chip != fm_b_last_chip) take_rhythm_slots(chip);
    const bool rhythm = chip->rhythm & 0x20;
    int16_t* melody_out = streams[0];
    int16_t* rhythm_stream = streams[1];
    FmBChannel* ch = chip->channels;
    work_out_for(chip, rhythm);
    worked_out.moving_age += count;
    MovingSlots& moving = worked_out.moving;
    SlotEnvelopes& envs = worked_out.envs;

    for (int i = 0; i < count; i++) {
        int32_t fm_b_sums[2] = {0, 0};

        chip->tremolo_pos += chip->tremolo_step;
        if (chip->tremolo_pos >= TREMOLO_LENGTH) chip->tremolo_pos -= TREMOLO_LENGTH;
        const uint32_t am = fm_b_tremolo_table[chip->tremolo_pos >> 24] >> 1;
        chip->vibrato_pos += chip->vibrato_step;
        const uint32_t pm = (chip->vibrato_pos >> 24) & 7;

        if (am != envs.am) work_out_envelopes(chip, am, envs);
        const uint32_t* env = envs.env;
        fm_b_sums[0] += channel_out(ch[0], env);
        fm_b_sums[0] += channel_out(ch[1], env + 2);
        fm_b_sums[0] += channel_out(ch[2], env + 4);
        fm_b_sums[0] += channel_out(ch[3], env + 6);
        fm_b_sums[0] += channel_out(ch[4], env + 8);
        fm_b_sums[0] += channel_out(ch[5], env + 10);
        if (rhythm) {
            fm_b_sums[1] = rhythm_out(chip, env);
        } else {
            fm_b_sums[0] += channel_out(ch[6], env + 12);
            fm_b_sums[0] += channel_out(ch[7], env + 14);
            fm_b_sums[0] += channel_out(ch[8], env + 16);
        }
        melody_out[i] = limit(fm_b_sums[0]);
        rhythm_stream[i] = limit(fm_b_sums[1]);

        chip->envelope_clock += chip->envelope_clock_step;
        while (chip->envelope_clock >= chip->envelope_clock_period) {
            chip->envelope_clock -= chip->envelope_clock_period;
            chip->envelope_ticks++;
            envelope_tick(moving, chip->envelope_ticks, envs);
        }

        if (pm != worked_out.increments_pm) {
            phase_increments(chip, pm, worked_out.increments);
            worked_out.increments_pm = pm;
        }
        const uint32_t* increments = worked_out.increments;
        for (int c = 0; c < FM_B_CHANNELS; c++) {
            ch[c].slots[0].phase += increments[2 * c];
            ch[c].slots[1].phase += increments[2 * c + 1];
        }
        advance_noise(chip);
    }
}
