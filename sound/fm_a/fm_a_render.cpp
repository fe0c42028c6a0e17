// FM core A render loop: melodic channels into the first stream, the five
// rhythm voices into the second, one chip step per output sample.
#include "sound/fm_a/fm_a.h"

#include "sound/fm_a/fm_a_operator.h"

// Level index of the hi-hat's and top cymbal's own pulse: 12 dB down and
// negative while the slot's phase is in its first 256 steps, else mute.
static int pulse_level(const FmASlot* s) {
    return s->phase <= 255 ? 288 : 127;
}

static int linear(int index) {
    return fm_a_db_to_linear[index];
}

// Metallic voices: noise train A plus a quarter of train B and the pulse.
static int metallic(const FmAChip* chip, int pulse, int e) {
    return linear(chip->noise_a_level + e) +
           ((linear(chip->noise_b_level + e) + linear(pulse + e)) >> 2);
}

static bool silent(const FmAChip* chip, uint32_t mask_bit, const FmASlot* s) {
    return (chip->mask & mask_bit) != 0 || s->env_state == FM_A_ENV_DONE;
}

// Each melodic channel over a stretch of samples, added into sums; o holds
// the oscillators of each sample. A channel whose carrier has finished is
// silent and stands still (it stays so until a register write keys it).
static void melodic_sums(FmAChip* chip, const FmAOscillators* o, int* sums, int count) {
    const int channels = chip->rhythm_mode ? 6 : 9;
    for (int c = 0; c < channels; c++) {
        if ((chip->mask & (1u << c)) != 0) continue;
        FmAChannel* ch = chip->channels[c];
        for (int i = 0; i < count && ch->carrier->env_state != FM_A_ENV_DONE; i++)
            sums[i] += fm_a_channel_output(ch, o[i]);
    }
}

// Half the sum of the five drums.
static int rhythm_sum(FmAChip* chip, FmAOscillators o) {
    FmASlot* const* slots = chip->slots;
    FmASlot* hihat = slots[FM_A_SLOT_HIHAT];
    FmASlot* cymbal = slots[FM_A_SLOT_CYMBAL];
    // the hi-hat and top cymbal phases run whatever their envelope and mask
    fm_a_step_phase(hihat, o);
    fm_a_step_phase(cymbal, o);
    int h = pulse_level(hihat);
    int y = pulse_level(cymbal);

    int r = 0;
    if (!silent(chip, FM_A_MASK_BASS, slots[FM_A_SLOT_BASS]))
        r = fm_a_channel_output(chip->channels[6], o);
    if (!silent(chip, FM_A_MASK_HIHAT, hihat)) {
        fm_a_step_attenuation(hihat, fm_a_step_envelope(hihat), o);
        int e = static_cast<int>(hihat->env_out);
        if (e < 127 && chip->noise_bit) r += metallic(chip, h, e);
    }
    FmASlot* snare = slots[FM_A_SLOT_SNARE];
    if (!silent(chip, FM_A_MASK_SNARE, snare)) {
        fm_a_step_slot(snare, o);
        int e = static_cast<int>(snare->env_out);
        if (e < 127) {
            r += linear(fm_a_square_wave[snare->phase_index] + e);
            if (chip->noise_bit) r += linear(e + 6);
        }
    }
    FmASlot* tom = slots[FM_A_SLOT_TOM];
    if (!silent(chip, FM_A_MASK_TOM, tom)) {
        fm_a_step_slot(tom, o);
        int e = static_cast<int>(tom->env_out);
        if (e < 127) r += linear(tom->wave[tom->phase_index] + e);
    }
    int c = 0;
    if (!silent(chip, FM_A_MASK_CYMBAL, cymbal)) {
        fm_a_step_attenuation(cymbal, fm_a_step_envelope(cymbal), o);
        int e = static_cast<int>(cymbal->env_out);
        if (e < 127) c = metallic(chip, y, e);
    }
    return (r + c) >> 1;
}

static int16_t clip16(int v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Advances the chip's oscillators and noise by one sample; in rhythm mode
// the drums of that sample, halved.
static int step_chip(FmAChip* chip, uint32_t vibrato_step, uint32_t tremolo_step) {
    fm_a_step_oscillators(chip, vibrato_step, tremolo_step);
    fm_a_step_noise(chip);
    return chip->rhythm_mode ? rhythm_sum(chip, fm_a_oscillators(chip)) : 0;
}

// Samples are made a stretch at a time: first, sample by sample, the chip's
// oscillators and noise and the drums, which read them; then each melodic
// channel over the whole stretch, with each sample's oscillators. A channel
// depends on nothing else, so the samples are those of stepping the whole
// chip sample by sample, and each channel's work stays together.
constexpr int FM_A_STRETCH = 64;

void fm_a_render(FmAChip* chip, int16_t* const streams[2], int count) {
    if (chip == nullptr) return;
    const uint32_t vibrato_step = fm_a_vibrato_step;
    const uint32_t tremolo_step = fm_a_tremolo_step;
    for (int done = 0; done < count; done += FM_A_STRETCH) {
        const int n = count - done < FM_A_STRETCH ? count - done : FM_A_STRETCH;
        int16_t* melodic = streams[0] + done;
        int16_t* rhythm = streams[1] + done;
        FmAOscillators o[FM_A_STRETCH];
        int sums[FM_A_STRETCH];
        for (int i = 0; i < n; i++) {
            const int r = step_chip(chip, vibrato_step, tremolo_step);
            rhythm[i] = clip16((chip->master_volume * r) >> 1);
            o[i] = fm_a_oscillators(chip);
            sums[i] = 0;
        }
        melodic_sums(chip, o, sums, n);
        for (int i = 0; i < n; i++)
            melodic[i] = clip16((chip->master_volume * (sums[i] >> 2)) >> 1);
    }
}

int fm_a_sample(FmAChip* chip) {
    if (chip == nullptr) return 0;
    const int r = step_chip(chip, fm_a_vibrato_step, fm_a_tremolo_step);
    const FmAOscillators o = fm_a_oscillators(chip);
    int m = 0;
    melodic_sums(chip, &o, &m, 1);
    return clip16((chip->master_volume * (r + (m >> 2))) >> 2);
}
