// FM core A render loop: melodic channels into the first stream, the five
// rhythm voices into the second, one chip step per output sample.
#include "sound/fm_a/fm_a.h"

#include "sound/fm_a/fm_a_operator.h"

// Level index of the hi-hat's and top cymbal's own pulse: 12 dB down and
// negative while the slot's phase is in its first 256 steps, else mute.
static int pulse_level(const FmASlot* s) { return s->phase <= 255 ? 288 : 127; }

static int linear(int index) { return fm_a_db_to_linear[index]; }

// Metallic voices: noise train A plus a quarter of train B and the pulse.
static int metallic(const FmAChip* chip, int pulse, int e) {
    return linear(chip->noise_a_level + e) +
           ((linear(chip->noise_b_level + e) + linear(pulse + e)) >> 2);
}

static bool silent(const FmAChip* chip, uint32_t mask_bit, const FmASlot* s) {
    return (chip->mask & mask_bit) != 0 || s->env_state == FM_A_ENV_DONE;
}

static int melodic_sum(FmAChip* chip) {
    int sum = 0;
    int channels = chip->rhythm_mode ? 6 : 9;
    for (int c = 0; c < channels; c++) {
        FmAChannel* ch = chip->channels[c];
        if ((chip->mask & (1u << c)) != 0 || ch->carrier->env_state == FM_A_ENV_DONE) continue;
        sum += fm_a_channel_output(ch);
    }
    return sum;
}

// Half the sum of the five drums.
static int rhythm_sum(FmAChip* chip) {
    FmASlot* const* slots = chip->slots;
    FmASlot* hihat = slots[FM_A_SLOT_HIHAT];
    FmASlot* cymbal = slots[FM_A_SLOT_CYMBAL];
    // the hi-hat and top cymbal phases run whatever their envelope and mask
    fm_a_step_phase(hihat);
    fm_a_step_phase(cymbal);
    int h = pulse_level(hihat);
    int y = pulse_level(cymbal);

    int r = 0;
    if (!silent(chip, FM_A_MASK_BASS, slots[FM_A_SLOT_BASS])) r = fm_a_channel_output(chip->channels[6]);
    if (!silent(chip, FM_A_MASK_HIHAT, hihat)) {
        fm_a_step_attenuation(hihat, fm_a_step_envelope(hihat));
        int e = static_cast<int>(hihat->env_out);
        if (e < 127 && chip->noise_bit) r += metallic(chip, h, e);
    }
    FmASlot* snare = slots[FM_A_SLOT_SNARE];
    if (!silent(chip, FM_A_MASK_SNARE, snare)) {
        fm_a_step_slot(snare);
        int e = static_cast<int>(snare->env_out);
        if (e < 127) {
            r += linear(fm_a_square_wave[snare->phase_index] + e);
            if (chip->noise_bit) r += linear(e + 6);
        }
    }
    FmASlot* tom = slots[FM_A_SLOT_TOM];
    if (!silent(chip, FM_A_MASK_TOM, tom)) {
        fm_a_step_slot(tom);
        int e = static_cast<int>(tom->env_out);
        if (e < 127) r += linear(tom->wave[tom->phase_index] + e);
    }
    int c = 0;
    if (!silent(chip, FM_A_MASK_CYMBAL, cymbal)) {
        fm_a_step_attenuation(cymbal, fm_a_step_envelope(cymbal));
        int e = static_cast<int>(cymbal->env_out);
        if (e < 127) c = metallic(chip, y, e);
    }
    return (r + c) >> 1;
}

static int16_t clip16(int v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Advances the chip by one sample: the melodic sum and half the drums' sum.
static void step_chip(FmAChip* chip, uint32_t vibrato_step, uint32_t tremolo_step, int& melodic,
                      int& rhythm) {
    fm_a_step_oscillators(chip, vibrato_step, tremolo_step);
    fm_a_step_noise(chip);
    melodic = melodic_sum(chip);
    rhythm = chip->rhythm_mode ? rhythm_sum(chip) : 0;
}

void fm_a_render(FmAChip* chip, int16_t* const streams[2], int count) {
    if (chip == nullptr) return;
    uint32_t vibrato_step = fm_a_vibrato_step;
    uint32_t tremolo_step = fm_a_tremolo_step;
    int16_t* melodic = streams[0];
    int16_t* rhythm = streams[1];
    for (int i = 0; i < count; i++) {
        int m, r;
        step_chip(chip, vibrato_step, tremolo_step, m, r);
        melodic[i] = clip16((chip->master_volume * (m >> 2)) >> 1);
        rhythm[i] = clip16((chip->master_volume * r) >> 1);
    }
}

int fm_a_sample(FmAChip* chip) {
    if (chip == nullptr) return 0;
    int m, r;
    step_chip(chip, fm_a_vibrato_step, fm_a_tremolo_step, m, r);
    return clip16((chip->master_volume * (r + (m >> 2))) >> 2);
}
