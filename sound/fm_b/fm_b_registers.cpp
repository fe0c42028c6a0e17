// Register writes: instruments, pitch, keys, volumes and the rhythm register.
#include "sound/fm_b/fm_b_internal.h"
#include "sound/fm_b/fm_b_tables.h"

// An attack rate index from here on completes the attack in one step.
static const uint32_t INSTANT_ATTACK_INDEX = 78;

// Attenuation before the envelope is added. It is stored in the slot, so whatever changes the
// total level, the scale shift or the pitch has to store it anew.
static int32_t scaled_level(const FmBSlot& slot, const FmBChannel& channel) {
    return (int32_t)(slot.total_level + (channel.scale_attenuation >> slot.scale_shift));
}

// The index ends at 76 + 15 = 91, within the 96 entries of the rate tables. With the instant row a
// step adds (8 * ~volume) >> 2, so 255 becomes 255 - 512, which the render clamps to 0.
static void set_attack_step(FmBSlot& slot) {
    const uint32_t index = slot.attack_rate + slot.rate_offset;
    if (index < INSTANT_ATTACK_INDEX) {
        slot.attack_shift = fm_b_rate_shifts[index];
        slot.attack_row = fm_b_rate_rows[index];
    } else {
        slot.attack_shift = 0;
        slot.attack_row = FM_B_INSTANT_ATTACK_ROW;
    }
}

static void set_decay_step(FmBSlot& slot) {
    const uint32_t index = slot.decay_rate + slot.rate_offset;
    slot.decay_shift = fm_b_rate_shifts[index];
    slot.decay_row = fm_b_rate_rows[index];
}

static void set_release_step(FmBSlot& slot) {
    const uint32_t index = slot.release_rate + slot.rate_offset;
    slot.release_shift = fm_b_rate_shifts[index];
    slot.release_row = fm_b_rate_rows[index];
}

// Rates follow the pitch: the rate offset is the channel's rate key, coarse
// (two bits dropped) unless the instrument asks for key scaling of rates.
static void update_rates(FmBSlot& slot, const FmBChannel& channel) {
    const uint8_t offset = (uint8_t)(channel.rate_key >> slot.rate_key_shift);
    // The instrument's rate bytes set their own steps from the stored offset, so these need
    // redoing only when it changes. The hold rate also depends on the sustain bit and is worked
    // out on every call.
    if (offset != slot.rate_offset) {
        slot.rate_offset = offset;
        set_attack_step(slot);
        set_decay_step(slot);
        set_release_step(slot);
    }
    // With the sustain bit set a note fades at rate 5, without it at rate 7.
    const uint32_t hold = (channel.sustain_flag ? 36u : 44u) + slot.rate_offset;
    slot.hold_release_shift = fm_b_rate_shifts[hold];
    slot.hold_release_row = fm_b_rate_rows[hold];
    // From index 68 on the shift is 0, so the fade before an attack steps on every envelope tick.
    const uint32_t dump = 68u + slot.rate_offset;
    slot.dump_shift = fm_b_rate_shifts[dump];
    slot.dump_row = fm_b_rate_rows[dump];
}

static void set_multiplier(FmBSlot& slot, const FmBChannel& channel, uint8_t b) {
    slot.multiplier = fm_b_multipliers[b & 0x0F];
    slot.rate_key_shift = (b & 0x10) ? 0 : 2;
    // All ones or nothing, so that the render applies the tremolo with a plain AND.
    slot.tremolo_mask = (b & 0x80) ? 0xFFFFFFFFu : 0;
    slot.sustained_tone = b & 0x20;
    slot.vibrato_flag = b & 0x40;
    slot.phase_step = slot.multiplier * channel.base_step;
    update_rates(slot, channel);
}

// Settings 1, 2 and 3 give shifts of 2, 1 and 0: an attenuation of 112 counts as 28, 56 or 112.
// Setting 0 shifts by 31, which leaves nothing of it.
static uint8_t scale_shift_of(uint8_t ksl) { return ksl == 0 ? 31 : (uint8_t)(3 - ksl); }

static void set_level(FmBChannel& channel, uint8_t b) {
    FmBSlot& mod = channel.slots[0];
    mod.scale_shift = scale_shift_of(b >> 6);
    mod.total_level = (uint32_t)(b & 0x3F) << 1;
    mod.scaled_level = scaled_level(mod, channel);
}

// Byte 3 serves both slots. The carrier's total level is not part of an instrument: write_volume
// sets it, and here it is only combined with the new key scaling. Offset 1024 selects the
// half-sine wave. Feedback 1-7 becomes a shift of 9-15, and 0 means none.
static void set_wave_feedback(FmBChannel& channel, uint8_t b) {
    FmBSlot& mod = channel.slots[0];
    FmBSlot& car = channel.slots[1];
    mod.wave = (b & 0x08) ? 1024 : 0;
    mod.feedback_shift = (b & 7) ? (uint8_t)((b & 7) + 8) : 0;
    car.scale_shift = scale_shift_of(b >> 6);
    car.scaled_level = scaled_level(car, channel);
    car.wave = (b & 0x10) ? 1024 : 0;
}

// Rate 0 stays 0 instead of becoming 16, so that with an offset of up to 15 it still selects the
// row of zeros. Rate 15 gives 76.
static uint32_t rate_field(uint8_t rate) { return rate ? 16u + 4u * rate : 0; }

static void set_attack_decay(FmBSlot& slot, uint8_t b) {
    slot.attack_rate = rate_field(b >> 4);
    set_attack_step(slot);
    slot.decay_rate = rate_field(b & 0x0F);
    set_decay_step(slot);
}

static void set_sustain_release(FmBSlot& slot, uint8_t b) {
    slot.sustain_level = fm_b_sustain_levels[b >> 4];
    slot.release_rate = rate_field(b & 0x0F);
    set_release_step(slot);
}

// Applies one instrument byte (register order 0-7) to a channel.
static void apply_instrument_byte(FmBChannel& channel, int index, uint8_t b) {
    // Within each pair the even byte is the modulator's and the odd one the carrier's. The default
    // case takes 6 and 7, so index must not exceed 7.
    switch (index) {
    case 0:
    case 1: set_multiplier(channel.slots[index], channel, b); break;
    case 2: set_level(channel, b); break;
    case 3: set_wave_feedback(channel, b); break;
    case 4:
    case 5: set_attack_decay(channel.slots[index - 4], b); break;
    default: set_sustain_release(channel.slots[index - 6], b); break;
    }
}

void fm_b_load_instrument(FmBChip* chip, int channel, int first_slot, const uint8_t* bytes) {
    fm_b_chip_changed();
    (void)first_slot; // always the channel's modulator, 2 x channel
    FmBChannel& ch = chip->channels[channel];
    for (int i = 0; i < 8; i++) apply_instrument_byte(ch, i, bytes[i]);
}

// The key field has one bit per source: 1 for the channel's key register, 2 for the rhythm
// register. Only the first source to press restarts the envelope. The old note is faded out first;
// the render then zeroes the phase and starts the attack.
static void key_on(FmBSlot& slot, uint32_t bit) {
    if (slot.key == 0) slot.state = FM_B_ENV_DUMP;
    slot.key |= bit;
}

static void key_off(FmBSlot& slot, uint32_t bit) {
    if (slot.key == 0) return;
    slot.key &= ~bit;
    // Release waits until the last source lets go. The comparison relies on the numeric order of
    // the states: one at or below release is left alone.
    if (slot.key == 0 && slot.state > FM_B_ENV_RELEASE) slot.state = FM_B_ENV_RELEASE;
}

static void key_slot(FmBSlot& slot, bool on, uint32_t bit) {
    if (on) key_on(slot, bit);
    else key_off(slot, bit);
}

// The pitch word is a 3-bit block above a 9-bit F-number. For 0x950, block 4 and F-number 0x150,
// the scale index is 74 (attenuation 54), the rate key 9 and the base step pitch_steps[672] >> 3.
static void update_frequency(FmBChip* chip, FmBChannel& channel, uint32_t pitch_word) {
    channel.pitch_word = pitch_word;
    channel.scale_attenuation = (uint32_t)fm_b_scale_table[pitch_word >> 5];
    channel.rate_key = (uint8_t)(pitch_word >> 8);
    channel.base_step = chip->pitch_steps[2 * (pitch_word & 0x1FF)] >> (7 - (pitch_word >> 9));
    for (FmBSlot& slot : channel.slots) slot.scaled_level = scaled_level(slot, channel);
    for (FmBSlot& slot : channel.slots) {
        slot.phase_step = slot.multiplier * channel.base_step;
        update_rates(slot, channel);
    }
}

// Channels 7 and 8 in rhythm mode: the modulator level is the high-hat or
// tom-tom volume from the high nibble of the volume register.
static void set_rhythm_modulator_level(FmBChannel& channel, uint8_t volume_reg) {
    FmBSlot& mod = channel.slots[0];
    mod.total_level = (uint32_t)(volume_reg >> 4) << 3;
    mod.scaled_level = scaled_level(mod, channel);
}

static void write_user_instrument(FmBChip* chip, int index, uint8_t v) {
    chip->instruments[0][index] = v;
    // In rhythm mode channels 6 to 8 play the drum instruments, and their high nibble is no
    // instrument number.
    const int channels = (chip->rhythm & 0x20) ? 6 : FM_B_CHANNELS;
    for (int c = 0; c < channels; c++)
        if ((chip->volume_regs[c] >> 4) == 0) apply_instrument_byte(chip->channels[c], index, v);
}

static void write_rhythm(FmBChip* chip, uint8_t v) {
    FmBChannel* ch = chip->channels;
    if (v & 0x20) {
        // Drums are loaded only on entering the mode. Each modulator level is set after its load,
        // since instrument byte 2 overwrites it.
        if (!(chip->rhythm & 0x20)) {
            fm_b_load_instrument(chip, 6, 12, chip->instruments[16]);
            fm_b_load_instrument(chip, 7, 14, chip->instruments[17]);
            set_rhythm_modulator_level(ch[7], chip->volume_regs[7]);
            fm_b_load_instrument(chip, 8, 16, chip->instruments[18]);
            set_rhythm_modulator_level(ch[8], chip->volume_regs[8]);
        }
        key_slot(ch[6].slots[0], v & 0x10, 2); // bass drum
        key_slot(ch[6].slots[1], v & 0x10, 2);
        key_slot(ch[7].slots[0], v & 0x01, 2); // high hat
        key_slot(ch[7].slots[1], v & 0x08, 2); // snare drum
        key_slot(ch[8].slots[0], v & 0x04, 2); // tom-tom
        key_slot(ch[8].slots[1], v & 0x02, 2); // top cymbal
    } else {
        // Only the rhythm bit is cleared, so a note held by the channel's own key sounds on.
        for (int c = 6; c < FM_B_CHANNELS; c++)
            for (FmBSlot& slot : ch[c].slots) key_off(slot, 2);
    }
    // Stored last, because the test for entering the mode needs the old value.
    chip->rhythm = v & 0x3F;
}

static void write_volume(FmBChip* chip, int c, uint8_t v) {
    FmBChannel& channel = chip->channels[c];
    const uint8_t old = chip->volume_regs[c];
    chip->volume_regs[c] = v;
    FmBSlot& car = channel.slots[1];
    car.total_level = (uint32_t)(v & 0x0F) << 3;
    car.scaled_level = scaled_level(car, channel);
    if (c >= 6 && (chip->rhythm & 0x20)) {
        if (c != 6) set_rhythm_modulator_level(channel, v);
        return;
    }
    // Loading leaves the key, the envelope state and the carrier's total level alone, so a
    // sounding note goes on with the new instrument.
    if ((v >> 4) != (old >> 4)) fm_b_load_instrument(chip, c, 2 * c, chip->instruments[v >> 4]);
}

void fm_b_write_register(FmBChip* chip, int reg, int value) {
    fm_b_chip_changed();
    const uint8_t v = (uint8_t)value;
    if (reg < 0 || reg >= 0x40) return;
    int c = reg & 0x0F;
    if (c > 8) c -= 9; // 0x19-0x1F mirror channels 0-6
    FmBChannel& channel = chip->channels[c];
    switch (reg & 0xF0) {
    case 0x00:
        if (reg < 0x08) write_user_instrument(chip, reg, v);
        else if (reg == 0x0E) write_rhythm(chip, v);
        break;
    case 0x10: {
        const uint32_t pitch = (channel.pitch_word & 0xF00) | v;
        if (pitch != channel.pitch_word) update_frequency(chip, channel, pitch);
        break;
    }
    case 0x20: {
        const uint32_t pitch = ((uint32_t)(v & 0x0F) << 8) | (channel.pitch_word & 0xFF);
        for (FmBSlot& slot : channel.slots) key_slot(slot, v & 0x10, 1);
        // Set before update_frequency, whose update_rates picks the hold rate by it.
        channel.sustain_flag = v & 0x20;
        if (pitch != channel.pitch_word) update_frequency(chip, channel, pitch);
        break;
    }
    default: write_volume(chip, c, v); break;
    }
}
