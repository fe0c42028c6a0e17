// FM core A: a channel over a stretch of samples. First each slot's envelope
// runs through the whole stretch, then the two operators' phases and outputs.
// A slot depends only on itself and on each sample's oscillators, and its
// instrument, levels and steps change only at register writes, which never
// fall inside a stretch: each loop keeps them at hand, and an envelope takes
// the full per-sample step only in the sample where its state changes.
#include "sound/fm_a/fm_a_channel.h"

// The envelope's attenuation of a slot: its level, total level and, when the
// instrument asks for it (mask all ones), the tremolo; 127 is silence.
static uint32_t attenuation(uint32_t e, uint32_t total, int tremolo_level, uint32_t tremolo_mask) {
    const uint32_t a = e + total + (static_cast<uint32_t>(tremolo_level) & tremolo_mask);
    return a >= 128 ? 127 : a;
}

// Per-sample terms of a slot's attenuation that stay as they are over a stretch.
struct Levels {
    uint32_t total;
    uint32_t tremolo_mask;
};

// An envelope that moves by env_step a sample, from sample i on, until the
// sample in which it would reach limit (the end of the attack, the sustain
// level, silence): that sample is left to the full step. Returns it.
template <bool ATTACK>
static int ramp(FmASlot* s, uint32_t limit, Levels l, const FmAOscillators* o, uint32_t* att, int i,
                int count) {
    uint32_t phase = s->env_phase;
    const uint32_t step = s->env_step;
    for (; i < count; i++) {
        const uint32_t next = phase + step;
        if (next >= limit) break;
        phase = next;
        const uint32_t e = ATTACK ? fm_a_attack_curve[phase >> 15] : phase >> 15;
        att[2 * i] = attenuation(e, l.total, o[i].tremolo_level, l.tremolo_mask);
    }
    s->env_phase = phase;
    return i;
}

// An envelope that stands at level e from sample i to the end.
static int stand(uint32_t e, Levels l, const FmAOscillators* o, uint32_t* att, int i, int count) {
    if (l.tremolo_mask == 0) {
        // two a turn: this is most of a held note's envelope work
        const uint32_t a = attenuation(e, l.total, 0, 0);
        for (; i + 2 <= count; i += 2)
            att[2 * i] = att[2 * i + 2] = a;
        if (i < count) att[2 * i] = a;
    } else {
        for (; i < count; i++)
            att[2 * i] = attenuation(e, l.total, o[i].tremolo_level, ~0u);
    }
    return count;
}

// Runs the slot's envelope through count samples, each one's attenuation into
// every other entry of att (the channel's two slots take turns there).
// Returns the samples made: all of them, but a carrier (finishing) stops
// after the sample in which it finishes, as its channel then stands still.
static int envelope_run(FmASlot* s, const FmAOscillators* o, uint32_t* att, int count,
                        bool finishing) {
    const FmAPatch* p = s->patch;
    const Levels l = {s->total_attenuation, p->tremolo ? ~0u : 0u};
    int i = 0;
    while (i < count) {
        switch (s->env_state) {
        case FM_A_ENV_ATTACK: i = ramp<true>(s, 0x400000, l, o, att, i, count); break;
        case FM_A_ENV_DECAY:
            i = ramp<false>(s, fm_a_sustain_thresholds[p->sustain_level], l, o, att, i, count);
            break;
        case FM_A_ENV_SUSTAIN:
        case FM_A_ENV_RELEASE:
            // level 128 (0x400000) is past silence: the envelope is done
            i = ramp<false>(s, 0x400000, l, o, att, i, count);
            break;
        case FM_A_ENV_HOLD:
            // a percussive instrument makes it fall: the full step turns it
            if (p->sustained) i = stand(s->env_phase >> 15, l, o, att, i, count);
            break;
        case FM_A_ENV_DONE:
            if (finishing)
                count = i;
            else
                i = stand(127, l, o, att, i, count);
            break;
        default: i = stand(127, l, o, att, i, count); break;
        }
        if (i < count) {
            att[2 * i] =
                attenuation(fm_a_step_envelope(s), l.total, o[i].tremolo_level, l.tremolo_mask);
            i++;
        }
    }
    if (count > 0) s->env_out = att[2 * (count - 1)];
    return count;
}

// A slot's phase over a stretch, stepped before each sample's output by its
// step, scaled by the vibrato factor when the instrument asks for vibrato.
// It is kept in the top 18 bits, so that it wraps by itself and its top 9
// bits are the waveform position, to which a modulation adds in the same way.
template <bool VIBRATO> struct Phase {
    uint32_t top;
    const uint32_t step;
    uint32_t next(const FmAOscillators& o) {
        const uint32_t s = VIBRATO ? (static_cast<uint32_t>(o.vibrato_factor) * step) >> 8 : step;
        top += s << 14;
        return top;
    }
    void store(FmASlot* s) const {
        s->phase = top >> 14;
        s->phase_index = top >> 23;
    }
};

// A waveform position of a phase kept in the top bits, moved by a signed
// number of positions, wrapping round the 512 of a wave.
static uint32_t position(uint32_t top, int moved) {
    return (top + (static_cast<uint32_t>(moved) << 23)) >> 23;
}

// The operators' outputs, their phases stepping as they go: the modulator's,
// averaged with its previous one, is its own feedback and the carrier's
// modulation; the carrier's is added. att: each sample's modulator and
// carrier attenuations, in turn.
template <bool FEEDBACK, bool MOD_VIBRATO, bool CAR_VIBRATO>
static void output_run(FmASlot* mod, FmASlot* car, const uint32_t* att, const FmAOscillators* o,
                       int* sums, int count) {
    const int* mod_wave = mod->wave;
    const int* car_wave = car->wave;
    const int shift = 7 - mod->patch->feedback;
    Phase<MOD_VIBRATO> mod_phase{mod->phase << 14, mod->phase_step};
    Phase<CAR_VIBRATO> car_phase{car->phase << 14, car->phase_step};
    int current = mod->output[0], previous = mod->output[1];
    int feedback = mod->feedback_value;
    for (int i = 0; i < count; i++) {
        previous = current;
        const uint32_t m = mod_phase.next(o[i]);
        const int ma = static_cast<int>(att[2 * i]);
        if (ma >= 127) {
            current = 0;
        } else {
            const uint32_t x = FEEDBACK ? position(m, feedback >> shift) : m >> 23;
            current = fm_a_db_to_linear[mod_wave[x] + ma];
        }
        feedback = (current + previous) >> 1;
        const uint32_t c = car_phase.next(o[i]);
        const int ca = static_cast<int>(att[2 * i + 1]);
        if (ca < 127) sums[i] += fm_a_db_to_linear[car_wave[position(c, 2 * feedback)] + ca];
    }
    mod->output[0] = current;
    mod->output[1] = previous;
    mod->feedback_value = feedback;
    mod_phase.store(mod);
    car_phase.store(car);
}

typedef void (*OutputRun)(FmASlot*, FmASlot*, const uint32_t*, const FmAOscillators*, int*, int);

// By feedback, the modulator's vibrato and the carrier's.
static const OutputRun output_runs[8] = {
    output_run<false, false, false>, output_run<false, false, true>, output_run<false, true, false>,
    output_run<false, true, true>,   output_run<true, false, false>, output_run<true, false, true>,
    output_run<true, true, false>,   output_run<true, true, true>,
};

void fm_a_channel_stretch(FmAChannel* ch, const FmAOscillators* o, int* sums, int count) {
    FmASlot* mod = ch->modulator;
    FmASlot* car = ch->carrier;
    uint32_t att[2 * FM_A_STRETCH];
    // The carrier first: the samples up to the one in which it finishes.
    const int n = envelope_run(car, o, att + 1, count, true);
    if (n == 0) return;
    envelope_run(mod, o, att, n, false);
    const int run = (mod->patch->feedback ? 4 : 0) | (mod->patch->vibrato ? 2 : 0) |
                    (car->patch->vibrato ? 1 : 0);
    output_runs[run](mod, car, att, o, sums, n);
}
