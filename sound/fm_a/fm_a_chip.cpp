// FM core A chip records: creation, reset, destruction, instrument sets,
// voice mask and the two port entries.
#include "sound/fm_a/fm_a.h"

#include <new>

#include "sound/fm_a/fm_a_tables.h"

// Address latch of fm_a_write_port, shared by every chip.
static uint8_t fm_a_port_latch;

// Modulator and carrier take alternate bytes, except that byte 2 is the modulator's alone and byte
// 3 is shared. The carrier's total_level and feedback are not assigned, so they keep what the
// caller's records held.
void fm_a_unpack_patch(const uint8_t bytes[8], FmAPatch records[2]) {
    for (int op = 0; op < 2; op++) {
        FmAPatch& p = records[op];
        uint8_t flags = bytes[op];
        p.tremolo = flags >> 7;
        p.vibrato = (flags >> 6) & 1;
        p.sustained = (flags >> 5) & 1;
        p.key_scale_rate = (flags >> 4) & 1;
        p.multiple = flags & 15;
        p.attack_rate = bytes[4 + op] >> 4;
        p.decay_rate = bytes[4 + op] & 15;
        p.sustain_level = bytes[6 + op] >> 4;
        p.release_rate = bytes[6 + op] & 15;
    }
    FmAPatch& mod = records[0];
    FmAPatch& car = records[1];
    mod.key_scale_level = bytes[2] >> 6;
    mod.total_level = bytes[2] & 0x3F;
    car.key_scale_level = bytes[3] >> 6;
    // Byte 3 mixes both operators: 0xD5 gives the carrier key scale level 3 and waveform 1, and
    // the modulator waveform 0 and feedback 5.
    car.waveform = (bytes[3] >> 4) & 1;
    mod.waveform = (bytes[3] >> 3) & 1;
    mod.feedback = bytes[3] & 7;
}

// Leaves is_carrier and the two oscillator pointers alone, since they are set once at creation and
// must survive a reset.
static void reset_slot(FmASlot* slot, FmAPatch* patch) {
    slot->patch = patch;
    slot->wave = fm_a_waves[0];
    slot->feedback_value = 0;
    slot->output[0] = slot->output[1] = 0;
    slot->phase = slot->phase_step = slot->phase_index = 0;
    slot->fnum = slot->block = slot->volume = slot->sustain = 0;
    slot->total_attenuation = slot->rate_key = 0;
    slot->env_state = FM_A_ENV_IDLE;
    slot->env_step = slot->env_out = 0;
    // Level 128 once shifted right by 15, just past the last audible level, which matches the idle
    // state's silence.
    slot->env_phase = 0x400000;
}

static void reset_channels(FmAChip* chip) {
    for (FmAChannel* channel : chip->channels) {
        reset_slot(channel->modulator, chip->patches[0]);
        reset_slot(channel->carrier, chip->patches[1]);
        channel->instrument = 0;
    }
}

static void clear_registers(FmAChip* chip) {
    for (int address = 0; address < 0x40; address++) fm_a_write_register(chip, address, 0);
}

// Record i belongs to instrument i / 2, so 7 is instrument 3's carrier. The contents are
// overwritten in place, which keeps the slots' patch pointers valid.
static void copy_patch_set(FmAChip* chip, int set) {
    for (int i = 0; i < 38; i++) *chip->patches[i] = fm_a_default_patches[set][i / 2][i % 2];
}

// Releases, in creation order, whatever a (possibly partial) creation made.
static void release_parts(FmAPatch* patches[38], FmAChannel* channels[9]) {
    for (int c = 0; c < 9; c++) {
        // Channels are filled in order, so the first null ends the list. The patches need no such
        // test, as deleting null does nothing.
        if (channels[c] == nullptr) break;
        delete channels[c]->modulator;
        delete channels[c]->carrier;
        delete channels[c];
    }
    for (int i = 0; i < 38; i++) delete patches[i];
}

// Allocates one channel with its two slots; nullptr (with nothing left
// allocated) when memory runs out.
static FmAChannel* create_channel() {
    FmASlot* modulator = new (std::nothrow) FmASlot();
    if (modulator == nullptr) return nullptr;
    FmASlot* carrier = new (std::nothrow) FmASlot();
    if (carrier == nullptr) {
        delete modulator;
        return nullptr;
    }
    FmAChannel* channel = new (std::nothrow) FmAChannel();
    if (channel == nullptr) {
        delete modulator;
        delete carrier;
        return nullptr;
    }
    modulator->is_carrier = 0;
    carrier->is_carrier = 1;
    channel->modulator = modulator;
    channel->carrier = carrier;
    return channel;
}

FmAChip* fm_a_create() {
    // Both arrays start all null so that release_parts can tell what was made when an allocation
    // fails halfway.
    FmAPatch* patches[38] = {};
    FmAChannel* channels[9] = {};
    for (FmAPatch*& patch : patches) {
        patch = new (std::nothrow) FmAPatch();
        if (patch == nullptr) {
            release_parts(patches, channels);
            return nullptr;
        }
    }
    for (FmAChannel*& channel : channels) {
        channel = create_channel();
        if (channel == nullptr) {
            release_parts(patches, channels);
            return nullptr;
        }
    }
    FmAChip* chip = new (std::nothrow) FmAChip();
    if (chip == nullptr) {
        release_parts(patches, channels);
        return nullptr;
    }

    // The seed must not be zero: the register feeds back the exclusive or of two of its own bits,
    // so from zero it would produce zeros for ever. From 0xFFFF the first step gives 0xFFFE.
    chip->noise_seed = 0xFFFF;
    for (int c = 0; c < 9; c++) {
        chip->channels[c] = channels[c];
        chip->slots[2 * c] = channels[c]->modulator;
        chip->slots[2 * c + 1] = channels[c]->carrier;
    }
    for (int i = 0; i < 38; i++) chip->patches[i] = patches[i];
    for (FmASlot* slot : chip->slots) {
        // These point into the chip record itself, so a chip must stay at its address and cannot
        // be duplicated by plain assignment.
        slot->vibrato_source = &chip->vibrato_factor;
        slot->tremolo_source = &chip->tremolo_level;
    }
    // Slots have a null patch until this call, so it comes before the register writes. The
    // instrument set is copied last and replaces all 38 records, whatever they held.
    reset_channels(chip);
    clear_registers(chip);
    copy_patch_set(chip, 0);
    chip->master_volume = 32;
    chip->mask = 0;
    return chip;
}

void fm_a_destroy(FmAChip* chip) {
    if (chip == nullptr) return;
    // The chip's slots array only aliases the channels' slots, so freeing through the channels
    // releases each slot once.
    release_parts(chip->patches, chip->channels);
    delete chip;
}

// Keeps the voice mask and master volume, and does not copy an instrument set again.
void fm_a_reset(FmAChip* chip) {
    if (chip == nullptr) return;
    chip->noise_seed = 0xFFFF;
    chip->address = 0;
    chip->vibrato_phase = chip->tremolo_phase = 0;
    chip->noise_a_level = chip->noise_b_level = 0;
    chip->noise_a_phase = chip->noise_b_phase = 0;
    chip->noise_a_index = chip->noise_b_index = 0;
    chip->noise_a_step = chip->noise_b_step = 0;
    reset_channels(chip);
    // The registers still hold their old values, so this also ends rhythm
    // mode and keys off every channel that was keyed.
    clear_registers(chip);
}

void fm_a_load_patch_set(FmAChip* chip, int set) {
    if (chip == nullptr || set < 0) return;
    // Higher numbers wrap onto the two sets, so 3 loads set 1; negative ones were refused above
    // because their remainder could be a negative index.
    copy_patch_set(chip, set % 2);
}

void fm_a_copy_patch(FmAChip* chip, int index, const FmAPatch& patch) {
    if (chip == nullptr || index < 0 || index >= 38) return;
    *chip->patches[index] = patch;
}

uint32_t fm_a_set_mask(FmAChip* chip, uint32_t mask) {
    if (chip == nullptr) return 0;
    uint32_t previous = chip->mask;
    chip->mask = mask;
    return previous;
}

// Flips the given bits and returns the mask from before: 0x201 toggled with 0x200 leaves 0x001 and
// returns 0x201.
uint32_t fm_a_toggle_mask(FmAChip* chip, uint32_t bits) {
    if (chip == nullptr) return 0;
    uint32_t previous = chip->mask;
    chip->mask ^= bits;
    return previous;
}

// Only the port's lowest bit counts: even latches an address, odd writes data to it. The latch is
// taken even when chip is null.
void fm_a_write_port(FmAChip* chip, int port, int value) {
    if ((port & 1) == 0) {
        fm_a_port_latch = value & 0xFF;
    } else if (chip != nullptr) {
        fm_a_write_register(chip, fm_a_port_latch, value);
    }
}

// Decodes the port's low byte and ignores ports other than these two. The address is latched in
// the chip, so interleaved writes to several chips do not disturb each other here.
void fm_a_write_port_alt(FmAChip* chip, int port, int value) {
    if (chip == nullptr) return;
    if ((port & 0xFF) == 0x7C) {
        chip->address = value;
    } else if ((port & 0xFF) == 0x7D) {
        fm_a_write_register(chip, chip->address, value);
    }
}
