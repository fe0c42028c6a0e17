// FM core A render loop: melodic channels into the first stream, the five
// rhythm voices into the second, one chip step per output sample.
#include "sound/fm_a/fm_a.h"

#include "sound/fm_a/fm_a_channel.h"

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

// A channel over a few samples, added into sums, sample by sample: for so
// few this costs less than the stretch's loops. o holds the oscillators of
// each sample. A channel whose carrier has finished is silent and stands
// still (it stays so until a register write keys it).
[[gnu::always_inline]] static inline void channel_samples(FmAChannel* ch, const FmAOscillators* o,
                                                          int* sums, int count) {
    for (int i = 0; i < count && ch->carrier->env_state != FM_A_ENV_DONE; i++)
        sums[i] += fm_a_channel_output(ch, o[i]);
}

[[gnu::always_inline]] static inline void channel_sums(FmAChannel* ch, const FmAOscillators* o,
                                                       int* sums, int count) {
    if (count >= FM_A_SHORT_STRETCH)
        fm_a_channel_stretch(ch, o, sums, count);
    else
        channel_samples(ch, o, sums, count);
}

// Each melodic channel over a stretch; a muted channel stands still. Kept a
// function of its own, so that its loops have the registers to themselves.
[[gnu::noinline]] static void melodic_sums(FmAChip* chip, const FmAOscillators* o, int* sums,
                                           int count) {
    const int channels = chip->rhythm_mode ? 6 : 9;
    if (count >= FM_A_SHORT_STRETCH) {
        for (int c = 0; c < channels; c++)
            if ((chip->mask & (1u << c)) == 0)
                fm_a_channel_stretch(chip->channels[c], o, sums, count);
    } else {
        for (int c = 0; c < channels; c++)
            if ((chip->mask & (1u << c)) == 0) channel_samples(chip->channels[c], o, sums, count);
    }
}

// The sum of the hi-hat, snare drum, tom-tom and top cymbal; the bass drum,
// a channel of its own, runs over the stretch with the melodic channels.
static int drum_sum(FmAChip* chip, FmAOscillators o) {
    FmASlot* const* slots = chip->slots;
    FmASlot* hihat = slots[FM_A_SLOT_HIHAT];
    FmASlot* cymbal = slots[FM_A_SLOT_CYMBAL];
    // the hi-hat and top cymbal phases run whatever their envelope and mask
    fm_a_step_phase(hihat, o);
    fm_a_step_phase(cymbal, o);
    int h = pulse_level(hihat);
    int y = pulse_level(cymbal);

    int r = 0;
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
    return r + c;
}

static int16_t clip16(int v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// The sums of a stretch of samples: the melodic channels' and, in rhythm
// mode, twice the drums' (half the sum of the five is the drums' output).
struct StretchSums {
    int melodic[FM_A_STRETCH];
    int drums[FM_A_STRETCH];
};

// First, sample by sample, the chip's oscillators and noise and the drums that
// read them; then each channel (with the bass drum's in rhythm mode) over the
// whole stretch, with each sample's oscillators. A channel depends on nothing
// else, so the samples are those of stepping the whole chip sample by sample,
// and each channel's work stays together.
static void stretch_sums(FmAChip* chip, uint32_t vibrato_step, uint32_t tremolo_step,
                         StretchSums& sums, int count) {
    FmAOscillators o[FM_A_STRETCH];
    const bool rhythm = chip->rhythm_mode != 0;
    for (int i = 0; i < count; i++) {
        fm_a_step_oscillators(chip, vibrato_step, tremolo_step);
        fm_a_step_noise(chip);
        o[i] = fm_a_oscillators(chip);
        sums.drums[i] = rhythm ? drum_sum(chip, o[i]) : 0;
        sums.melodic[i] = 0;
    }
    melodic_sums(chip, o, sums.melodic, count);
    if (rhythm && (chip->mask & FM_A_MASK_BASS) == 0)
        channel_sums(chip->channels[6], o, sums.drums, count);
}

void fm_a_render(FmAChip* chip, int16_t* const streams[2], int count) {
    if (chip == nullptr) return;
    const uint32_t vibrato_step = fm_a_vibrato_step;
    const uint32_t tremolo_step = fm_a_tremolo_step;
    for (int done = 0; done < count; done += FM_A_STRETCH) {
        const int n = count - done < FM_A_STRETCH ? count - done : FM_A_STRETCH;
        int16_t* melodic = streams[0] + done;
        int16_t* rhythm = streams[1] + done;
        StretchSums sums;
        stretch_sums(chip, vibrato_step, tremolo_step, sums, n);
        for (int i = 0; i < n; i++) {
            melodic[i] = clip16((chip->master_volume * (sums.melodic[i] >> 2)) >> 1);
            rhythm[i] = clip16((chip->master_volume * (sums.drums[i] >> 1)) >> 1);
        }
    }
}

int fm_a_sample(FmAChip* chip) {
    if (chip == nullptr) return 0;
    StretchSums sums;
    stretch_sums(chip, fm_a_vibrato_step, fm_a_tremolo_step, sums, 1);
    return clip16((chip->master_volume * ((sums.drums[0] >> 1) + (sums.melodic[0] >> 2))) >> 2);
}
