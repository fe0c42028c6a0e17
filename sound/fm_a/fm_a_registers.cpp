// FM core A register interface: each write updates the user instrument or the
// channel fields it governs, keys slots, switches rhythm mode and recomputes
// the derived parameters of the slots concerned, so rendering only reads.
#include "sound/fm_a/fm_a.h"

#include "sound/fm_a/fm_a_tables.h"

static void refresh_phase_step(FmASlot* s) {
    s->phase_step = fm_a_phase_steps[s->fnum][s->block][s->patch->multiple];
}

static void refresh_level(FmASlot* s) {
    int level = s->is_carrier ? s->volume : s->patch->total_level;
    s->total_attenuation =
        fm_a_total_levels[s->fnum >> 5][s->block][level][s->patch->key_scale_level];
}

static void refresh_rate(FmASlot* s) {
    s->rate_key = fm_a_rate_keys[s->fnum >> 8][s->block][s->patch->key_scale_rate];
}

static void refresh_wave(FmASlot* s) { s->wave = fm_a_waves[s->patch->waveform]; }

static void refresh_env_step(FmASlot* s) {
    const FmAPatch* p = s->patch;
    switch (s->env_state) {
    case FM_A_ENV_ATTACK: s->env_step = fm_a_attack_steps[p->attack_rate][s->rate_key]; break;
    case FM_A_ENV_DECAY: s->env_step = fm_a_decay_steps[p->decay_rate][s->rate_key]; break;
    case FM_A_ENV_SUSTAIN: s->env_step = fm_a_decay_steps[p->release_rate][s->rate_key]; break;
    case FM_A_ENV_RELEASE: {
        // the channel's sustain bit gives a slow release; percussive tones
        // without it fall at a fixed rate
        int rate = s->sustain ? 5 : p->sustained ? p->release_rate : 7;
        s->env_step = fm_a_decay_steps[rate][s->rate_key];
        break;
    }
    default: s->env_step = 0; break;
    }
}

static void refresh_all(FmASlot* s) {
    refresh_phase_step(s);
    refresh_level(s);
    refresh_rate(s);
    refresh_wave(s);
    refresh_env_step(s);
}

static void refresh_channel(FmAChannel* ch) {
    refresh_all(ch->modulator);
    refresh_all(ch->carrier);
}

static void key_on(FmASlot* s) {
    s->env_state = FM_A_ENV_ATTACK;
    s->env_phase = 0;
    s->phase = 0;
}

static void key_off(FmASlot* s) {
    // a release during the attack starts from the level the attack reached
    if (s->env_state == FM_A_ENV_ATTACK) s->env_phase = fm_a_attack_curve[s->env_phase >> 15] << 15;
    s->env_state = FM_A_ENV_RELEASE;
}

static void select_instrument(FmAChip* chip, int c, int instrument) {
    FmAChannel* ch = chip->channels[c];
    ch->instrument = instrument;
    ch->modulator->patch = chip->patches[2 * instrument];
    ch->carrier->patch = chip->patches[2 * instrument + 1];
}

// Applies an operator-level change of the user instrument to every channel
// playing it: the modulator (op 0) or the carrier (op 1).
template <typename Refresh>
static void for_user_slots(FmAChip* chip, int op, Refresh refresh) {
    for (FmAChannel* ch : chip->channels) {
        if (ch->instrument == 0) refresh(op == 0 ? ch->modulator : ch->carrier);
    }
}

static void write_flags(FmAChip* chip, int op, int v) {
    FmAPatch* r = chip->patches[op];
    r->tremolo = v >> 7;
    r->vibrato = (v >> 6) & 1;
    r->sustained = (v >> 5) & 1;
    r->key_scale_rate = (v >> 4) & 1;
    r->multiple = v & 15;
    for_user_slots(chip, op, [](FmASlot* s) {
        refresh_phase_step(s);
        refresh_rate(s);
        refresh_env_step(s);
    });
}

static void write_modulator_level(FmAChip* chip, int v) {
    FmAPatch* r = chip->patches[0];
    r->total_level = v & 0x3F;
    r->key_scale_level = v >> 6;
    for_user_slots(chip, 0, refresh_level);
}

static void write_waves_feedback(FmAChip* chip, int v) {
    FmAPatch* mod = chip->patches[0];
    FmAPatch* car = chip->patches[1];
    car->waveform = (v >> 4) & 1;
    mod->feedback = v & 7;
    car->key_scale_level = v >> 6;
    mod->waveform = (v >> 3) & 1;
    // the carrier's new key scale level waits for the channel's next refresh
    for_user_slots(chip, 0, refresh_wave);
    for_user_slots(chip, 1, refresh_wave);
}

static void write_attack_decay(FmAChip* chip, int op, int v) {
    chip->patches[op]->attack_rate = v >> 4;
    chip->patches[op]->decay_rate = v & 15;
    for_user_slots(chip, op, refresh_env_step);
}

static void write_sustain_release(FmAChip* chip, int op, int v) {
    chip->patches[op]->sustain_level = v >> 4;
    chip->patches[op]->release_rate = v & 15;
    for_user_slots(chip, op, refresh_env_step);
}

static void write_fnum_low(FmAChip* chip, int c, int v) {
    FmAChannel* ch = chip->channels[c];
    int fnum = v + 256 * (chip->regs[0x20 + c] & 1);
    ch->modulator->fnum = ch->carrier->fnum = fnum;
    refresh_channel(ch);
    // channels 7 and 8 also clock the two noise trains, rhythm mode or not
    if (c == 7) chip->noise_a_step = static_cast<uint32_t>(fnum) << ((chip->regs[0x27] >> 1) & 7);
    if (c == 8) chip->noise_b_step = static_cast<uint32_t>(fnum) << ((chip->regs[0x28] >> 1) & 7);
}

static void write_block_key(FmAChip* chip, int c, int v) {
    FmAChannel* ch = chip->channels[c];
    int previous = chip->regs[0x20 + c];
    int fnum = 256 * (v & 1) + chip->regs[0x10 + c];
    int block = (v >> 1) & 7;
    ch->modulator->fnum = ch->carrier->fnum = fnum;
    ch->modulator->block = ch->carrier->block = block;

    int* was_on = chip->key_was_on;
    was_on[2 * c] = was_on[2 * c + 1] = previous & 0x10;
    if (chip->rhythm_mode) {
        // a drum keyed through register 0x0E counts as on already
        int drums = chip->regs[0x0E];
        if (c == 6) {
            was_on[FM_A_SLOT_BASS_MOD] |= drums & 0x10;
            was_on[FM_A_SLOT_BASS] |= drums & 0x10;
        } else if (c == 7) {
            chip->noise_a_step = static_cast<uint32_t>(fnum) << block;
            was_on[FM_A_SLOT_SNARE] |= drums & 8;
            was_on[FM_A_SLOT_HIHAT] |= drums & 1;
        } else if (c == 8) {
            chip->noise_b_step = static_cast<uint32_t>(fnum) << block;
            was_on[FM_A_SLOT_TOM] |= drums & 4;
            was_on[FM_A_SLOT_CYMBAL] |= drums & 2;
        }
    }

    if ((v ^ previous) & 0x20) {
        ch->carrier->sustain = (v >> 5) & 1;
        if (ch->modulator->is_carrier) ch->modulator->sustain = (v >> 5) & 1;
    }
    if (v & 0x10) {
        if (!was_on[2 * c]) key_on(ch->modulator);
        if (!was_on[2 * c + 1]) key_on(ch->carrier);
    } else if (was_on[2 * c + 1]) {
        // only the carrier is released; the modulator runs on
        key_off(ch->carrier);
    }
    refresh_channel(ch);
}

static void write_instrument_volume(FmAChip* chip, int c, int v) {
    FmAChannel* ch = chip->channels[c];
    int instrument = v >> 4;
    if (!chip->rhythm_mode || c <= 5) {
        select_instrument(chip, c, instrument);
    } else if (c == 7 || c == 8) {
        // in rhythm mode the high nibble is the hi-hat's or tom-tom's volume
        ch->modulator->volume = 4 * instrument;
    }
    ch->carrier->volume = 4 * (v & 15);
    refresh_channel(ch);
}

static void key_drum(FmASlot* s, int key, int was_on) {
    if (key && !was_on) key_on(s);
    if (!key && was_on) key_off(s);
}

static void write_rhythm(FmAChip* chip, int v) {
    int p = chip->regs[0x0E];
    const uint8_t* regs = chip->regs;
    int* was_on = chip->key_was_on;
    if (!chip->rhythm_mode) {
        // the six slots are keyed by their channels' key bits alone
        for (int c = 6; c < 9; c++) was_on[2 * c] = was_on[2 * c + 1] = regs[0x20 + c] & 0x10;
    } else {
        was_on[FM_A_SLOT_BASS_MOD] = was_on[FM_A_SLOT_BASS] = (p | regs[0x26]) & 0x10;
        was_on[FM_A_SLOT_SNARE] = (p & 8) | (regs[0x27] & 0x10);
        was_on[FM_A_SLOT_HIHAT] = (p & 1) | (regs[0x27] & 0x10);
        was_on[FM_A_SLOT_TOM] = (p & 4) | (regs[0x28] & 0x10);
        was_on[FM_A_SLOT_CYMBAL] = (p & 2) | (regs[0x28] & 0x10);
    }

    int mode = (v >> 5) & 1;
    if (mode != chip->rhythm_mode) {
        chip->rhythm_mode = mode;
        // the drums play instruments 16 to 18; leaving rhythm mode restores
        // the instruments of registers 0x36 to 0x38
        for (int c = 6; c < 9; c++) select_instrument(chip, c, mode ? 10 + c : regs[0x30 + c] >> 4);
        chip->slots[FM_A_SLOT_HIHAT]->is_carrier = mode;
        chip->slots[FM_A_SLOT_TOM]->is_carrier = mode;
        // slots that were not keyed fall silent at once
        for (int s = 12; s < 18; s++) {
            if (!was_on[s]) chip->slots[s]->env_state = FM_A_ENV_DONE;
        }
    }

    if (chip->rhythm_mode) {
        if (v & 0x10) {
            if (!was_on[FM_A_SLOT_BASS_MOD]) key_on(chip->slots[FM_A_SLOT_BASS_MOD]);
            if (!was_on[FM_A_SLOT_BASS]) key_on(chip->slots[FM_A_SLOT_BASS]);
        } else if (was_on[FM_A_SLOT_BASS]) {
            key_off(chip->slots[FM_A_SLOT_BASS]);
        }
        key_drum(chip->slots[FM_A_SLOT_SNARE], v & 8, was_on[FM_A_SLOT_SNARE]);
        key_drum(chip->slots[FM_A_SLOT_TOM], v & 4, was_on[FM_A_SLOT_TOM]);
        key_drum(chip->slots[FM_A_SLOT_CYMBAL], v & 2, was_on[FM_A_SLOT_CYMBAL]);
        key_drum(chip->slots[FM_A_SLOT_HIHAT], v & 1, was_on[FM_A_SLOT_HIHAT]);
    }
    for (int c = 6; c < 9; c++) refresh_channel(chip->channels[c]);
}

void fm_a_write_register(FmAChip* chip, int address, int value) {
    int a = address & 0x3F;
    int v = value & 0xFF;
    switch (a) {
    case 0x00:
    case 0x01: write_flags(chip, a, v); break;
    case 0x02: write_modulator_level(chip, v); break;
    case 0x03: write_waves_feedback(chip, v); break;
    case 0x04:
    case 0x05: write_attack_decay(chip, a - 0x04, v); break;
    case 0x06:
    case 0x07: write_sustain_release(chip, a - 0x06, v); break;
    case 0x0E: write_rhythm(chip, v); break;
    default:
        if (a >= 0x10 && a <= 0x18) write_fnum_low(chip, a - 0x10, v);
        if (a >= 0x20 && a <= 0x28) write_block_key(chip, a - 0x20, v);
        if (a >= 0x30 && a <= 0x38) write_instrument_volume(chip, a - 0x30, v);
        break;
    }
    chip->regs[a] = v;
}

void fm_a_refresh(FmAChip* chip) {
    if (chip == nullptr) return;
    for (FmASlot* s : chip->slots) refresh_all(s);
}
