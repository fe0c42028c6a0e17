// A chip started the way the FM glue starts it, with helpers to program
// registers and render samples.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/fm_a/fm_a.h"
#include "sound/fm_a/fm_a_tables.h"

constexpr int kFmClock = 3579545;

struct FmAStreams {
    std::vector<int16_t> melodic, rhythm;
};

class FmAChipTest : public ::testing::Test {
  protected:
    void SetUp() override { start(44100); }
    void TearDown() override { fm_a_destroy(chip); }

    void start(int rate) {
        fm_a_destroy(chip);
        fm_a_build_tables(kFmClock, rate);
        chip = fm_a_create();
        ASSERT_NE(chip, nullptr);
        fm_a_reset(chip);
        fm_a_load_patch_set(chip, 0);
    }

    void write(int reg, int value) { fm_a_write_register(chip, reg, value); }

    // A sustained user instrument: the modulator muted, the carrier a plain
    // sine with the given envelope rates.
    void program_sine(int attack, int decay, int sustain_level, int release, bool sustained = true) {
        write(0x00, 0x01);
        write(0x01, (sustained ? 0x20 : 0x00) | 0x01);
        write(0x02, 0x3F);
        write(0x03, 0x00);
        write(0x04, 0x00); // attack rate 0: the modulator never sounds
        write(0x05, (attack << 4) | decay);
        write(0x06, 0x0F);
        write(0x07, (sustain_level << 4) | release);
    }

    // Channel c on instrument i, volume 0 (loudest), keyed with an F-number
    // and block.
    void key_on(int c, int instrument, int fnum, int block) {
        write(0x30 + c, instrument << 4);
        write(0x10 + c, fnum & 0xFF);
        write(0x20 + c, 0x10 | (block << 1) | (fnum >> 8));
    }

    FmAStreams render(int count) {
        FmAStreams out;
        out.melodic.assign(count, 0x5555);
        out.rhythm.assign(count, 0x5555);
        int16_t* const pair[2] = {out.melodic.data(), out.rhythm.data()};
        fm_a_render(chip, pair, count);
        return out;
    }

    FmASlot* slot(int n) { return chip->slots[n]; }

    // Freezes a carrier at full envelope level with a fixed phase index and
    // total attenuation, its modulator silent: the channel then outputs
    // fm_a_db_to_linear[wave[index] + attenuation] on every sample. The
    // carrier's instrument must be sustained and free of tremolo.
    static void hold_carrier(FmAChannel* ch, uint32_t attenuation, uint32_t index) {
        FmASlot* car = ch->carrier;
        car->env_state = FM_A_ENV_HOLD;
        car->env_phase = 0;
        car->env_step = 0;
        car->total_attenuation = attenuation;
        car->phase = index << 9;
        car->phase_step = 0;
        ch->modulator->env_state = FM_A_ENV_DONE;
        ch->modulator->output[0] = 0;
        ch->modulator->feedback_value = 0;
    }

    FmAChip* chip = nullptr;
};
