// FM core A: a channel over a stretch of samples. First each slot's envelope
// and phase run through the whole stretch, then the two operators' outputs.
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

// What one slot's envelope and phase give for each sample of a stretch.
struct SlotStretch {
    uint32_t attenuation[FM_A_STRETCH]; // its env_out
    uint32_t index[FM_A_STRETCH];       // its phase_index
};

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
        att[i] = attenuation(e, l.total, o[i].tremolo_level, l.tremolo_mask);
    }
    s->env_phase = phase;
    return i;
}

// An envelope that stands at level e from sample i to the end.
static int stand(uint32_t e, Levels l, const FmAOscillators* o, uint32_t* att, int i, int count) {
    if (l.tremolo_mask == 0) {
        const uint32_t a = attenuation(e, l.total, 0, 0);
        for (; i < count; i++)
            att[i] = a;
    } else {
        for (; i < count; i++)
            att[i] = attenuation(e, l.total, o[i].tremolo_level, ~0u);
    }
    return count;
}

// Runs the slot's envelope through count samples, each one's attenuation into
// att. Returns the samples made: all of them, but a carrier (finishing) stops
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
            att[i] =
                attenuation(fm_a_step_envelope(s), l.total, o[i].tremolo_level, l.tremolo_mask);
            i++;
        }
    }
    if (count > 0) s->env_out = att[count - 1];
    return count;
}

template <bool VIBRATO>
static void phase_run(FmASlot* s, const FmAOscillators* o, uint32_t* index, int count) {
    uint32_t phase = s->phase;
    const uint32_t step = s->phase_step;
    for (int i = 0; i < count; i++) {
        if (VIBRATO) {
            phase += (static_cast<uint32_t>(o[i].vibrato_factor) * step) >> 8;
        } else {
            phase += step;
        }
        phase &= 0x3FFFF;
        index[i] = phase >> 9;
    }
    s->phase = phase;
    s->phase_index = phase >> 9;
}

static void phase_run(FmASlot* s, const FmAOscillators* o, uint32_t* index, int count) {
    if (s->patch->vibrato)
        phase_run<true>(s, o, index, count);
    else
        phase_run<false>(s, o, index, count);
}

// The operators' outputs: the modulator's, averaged with its previous one,
// is its own feedback and the carrier's modulation; the carrier's is added.
template <bool FEEDBACK>
static void output_run(FmASlot* mod, const SlotStretch& m, FmASlot* car, const SlotStretch& c,
                       int* sums, int count) {
    const int* mod_wave = mod->wave;
    const int* car_wave = car->wave;
    const int shift = 7 - mod->patch->feedback;
    int current = mod->output[0], previous = mod->output[1];
    int feedback = mod->feedback_value;
    for (int i = 0; i < count; i++) {
        previous = current;
        const int ma = static_cast<int>(m.attenuation[i]);
        if (ma >= 127) {
            current = 0;
        } else {
            uint32_t x = m.index[i];
            if (FEEDBACK)
                x = static_cast<uint32_t>(static_cast<int>(x) + (feedback >> shift)) & 511;
            current = fm_a_db_to_linear[mod_wave[x] + ma];
        }
        feedback = (current + previous) >> 1;
        const int ca = static_cast<int>(c.attenuation[i]);
        if (ca < 127) {
            const uint32_t x =
                static_cast<uint32_t>(static_cast<int>(c.index[i]) + 2 * feedback) & 511;
            sums[i] += fm_a_db_to_linear[car_wave[x] + ca];
        }
    }
    mod->output[0] = current;
    mod->output[1] = previous;
    mod->feedback_value = feedback;
}

void fm_a_channel_stretch(FmAChannel* ch, const FmAOscillators* o, int* sums, int count) {
    FmASlot* mod = ch->modulator;
    FmASlot* car = ch->carrier;
    SlotStretch m, c;
    // The carrier first: the samples up to the one in which it finishes.
    const int n = envelope_run(car, o, c.attenuation, count, true);
    if (n == 0) return;
    envelope_run(mod, o, m.attenuation, n, false);
    phase_run(mod, o, m.index, n);
    phase_run(car, o, c.index, n);
    if (mod->patch->feedback)
        output_run<true>(mod, m, car, c, sums, n);
    else
        output_run<false>(mod, m, car, c, sums, n);
}
