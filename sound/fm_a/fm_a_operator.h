// FM core A per-sample steps of the chip and its slots: oscillators, noise,
// envelope, phase and operator output. Integer arithmetic and table look-ups
// only; the render loop decides when each step runs.
#pragma once

#include "sound/fm_a/fm_a.h"
#include "sound/fm_a/fm_a_tables.h"

// Vibrato and tremolo oscillators; the phases move before the look-up.
inline void fm_a_step_oscillators(FmAChip* chip, uint32_t vibrato_step, uint32_t tremolo_step) {
    chip->vibrato_phase = (chip->vibrato_phase + vibrato_step) & 0xFFFF;
    chip->tremolo_phase = (chip->tremolo_phase + tremolo_step) & 0xFFFF;
    chip->tremolo_level = fm_a_tremolo_table[chip->tremolo_phase >> 8];
    chip->vibrato_factor = fm_a_vibrato_table[chip->vibrato_phase >> 8];
}

// One noise pulse train: it takes a new level each time its phase wraps and
// falls back to the mute value once the wrapped phase passes 16.
inline void fm_a_step_train(uint32_t& phase, uint32_t step, int& index, int& level, uint32_t period,
                            const int* levels, int positions) {
    phase += step;
    if (phase >= period) {
        phase &= period - 1;
        index = (index + 1) & (positions - 1);
        level = levels[index];
    } else if (phase > 16) {
        level = 127;
    }
}

// 16-bit noise shift register (taps 12 and 15), then trains A and B.
inline void fm_a_step_noise(FmAChip* chip) {
    uint32_t s = chip->noise_seed;
    uint32_t bit = ((s >> 12) & 1) ^ ((s >> 15) & 1);
    chip->noise_seed = ((s << 1) & 0xFFFF) | bit;
    chip->noise_bit = static_cast<int>(bit);
    fm_a_step_train(chip->noise_a_phase, chip->noise_a_step, chip->noise_a_index,
                    chip->noise_a_level, 0x800, fm_a_noise_a_levels, 64);
    fm_a_step_train(chip->noise_b_phase, chip->noise_b_step, chip->noise_b_index,
                    chip->noise_b_level, 0x1000, fm_a_noise_b_levels, 8);
}

// Advances the envelope and returns its level, 0 (loud) to 128 (silent).
inline uint32_t fm_a_step_envelope(FmASlot* s) {
    const FmAPatch* p = s->patch;
    switch (s->env_state) {
    case FM_A_ENV_ATTACK:
        s->env_phase += s->env_step;
        // The attack ends at bit 22. At the lowest sample rates one step of
        // the fastest attacks can reach bit 23 with bit 22 clear: that ends
        // the attack too, instead of reading past the curve.
        if (s->env_phase >= 0x400000) {
            s->env_state = FM_A_ENV_DECAY;
            s->env_phase = 0;
            s->env_step = fm_a_decay_steps[p->decay_rate][s->rate_key];
            return 0;
        }
        return fm_a_attack_curve[s->env_phase >> 15];
    case FM_A_ENV_DECAY: {
        s->env_phase += s->env_step;
        uint32_t threshold = fm_a_sustain_thresholds[p->sustain_level];
        if (s->env_phase < threshold) return s->env_phase >> 15;
        s->env_phase = threshold;
        if (p->sustained) {
            s->env_state = FM_A_ENV_HOLD;
            s->env_step = 0;
        } else {
            s->env_state = FM_A_ENV_SUSTAIN;
            s->env_step = fm_a_decay_steps[p->release_rate][s->rate_key];
        }
        return threshold >> 15;
    }
    case FM_A_ENV_HOLD:
        // the channel may have changed to a percussive instrument meanwhile
        if (!p->sustained) {
            s->env_state = FM_A_ENV_SUSTAIN;
            s->env_step = fm_a_decay_steps[p->release_rate][s->rate_key];
        }
        return s->env_phase >> 15;
    case FM_A_ENV_SUSTAIN:
    case FM_A_ENV_RELEASE: {
        s->env_phase += s->env_step;
        uint32_t e = s->env_phase >> 15;
        if (e > 127) {
            s->env_state = FM_A_ENV_DONE;
            return 127;
        }
        return e;
    }
    default: return 127;
    }
}

// The chip's tremolo level and vibrato factor of this sample, which every
// slot follows (its tremolo_source and vibrato_source): read once a sample.
struct FmAOscillators {
    int tremolo_level;
    int vibrato_factor;
};

inline FmAOscillators fm_a_oscillators(const FmAChip* chip) {
    return {chip->tremolo_level, chip->vibrato_factor};
}

// The slot's attenuation for this sample: envelope, total level, tremolo.
inline void fm_a_step_attenuation(FmASlot* s, uint32_t e, FmAOscillators o) {
    uint32_t a = e + s->total_attenuation;
    if (s->patch->tremolo) a += static_cast<uint32_t>(o.tremolo_level);
    s->env_out = a >= 128 ? 127 : a;
}

inline void fm_a_step_phase(FmASlot* s, FmAOscillators o) {
    uint32_t phase = s->phase;
    if (s->patch->vibrato) {
        phase += (static_cast<uint32_t>(o.vibrato_factor) * s->phase_step) >> 8;
    } else {
        phase += s->phase_step;
    }
    s->phase = phase & 0x3FFFF;
    s->phase_index = s->phase >> 9;
}

inline void fm_a_step_slot(FmASlot* s, FmAOscillators o) {
    fm_a_step_attenuation(s, fm_a_step_envelope(s), o);
    fm_a_step_phase(s, o);
}

// Modulator: its output, averaged with the previous one, is both the
// carrier's modulation and its own feedback.
inline void fm_a_modulator_output(FmASlot* s, FmAOscillators o) {
    s->output[1] = s->output[0];
    fm_a_step_slot(s, o);
    if (s->env_out >= 127) {
        s->output[0] = 0;
    } else {
        int feedback = s->patch->feedback;
        uint32_t x = s->phase_index;
        if (feedback != 0) {
            x = static_cast<uint32_t>(static_cast<int>(x) + (s->feedback_value >> (7 - feedback))) &
                511;
        }
        s->output[0] = fm_a_db_to_linear[s->wave[x] + static_cast<int>(s->env_out)];
    }
    s->feedback_value = (s->output[0] + s->output[1]) >> 1;
}

// Carrier, phase-modulated by twice the modulator's value; returns the
// channel's output.
inline int fm_a_carrier_output(FmASlot* s, int modulation, FmAOscillators o) {
    fm_a_step_slot(s, o);
    if (s->env_out >= 127) return 0;
    uint32_t x = static_cast<uint32_t>(static_cast<int>(s->phase_index) + 2 * modulation) & 511;
    return fm_a_db_to_linear[s->wave[x] + static_cast<int>(s->env_out)];
}

inline int fm_a_channel_output(FmAChannel* ch, FmAOscillators o) {
    fm_a_modulator_output(ch->modulator, o);
    return fm_a_carrier_output(ch->carrier, ch->modulator->feedback_value, o);
}
