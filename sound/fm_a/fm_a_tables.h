// FM core A look-up tables, shared by every chip. Built in double precision
// once per audio start; per-sample work only reads them.
#pragma once

#include <cstdint>

#include "sound/fm_a/fm_a.h"

// Fixed data.
extern const int fm_a_multiples[16];
extern const int fm_a_key_scale_table[16];
extern const uint32_t fm_a_sustain_thresholds[16];
extern const int* const fm_a_waves[3];
extern const uint8_t fm_a_instrument_bytes[2][19][16];

// Built tables.
extern int fm_a_vibrato_table[256];
extern int fm_a_tremolo_table[256];
extern int fm_a_db_to_linear[512];
extern uint32_t fm_a_attack_curve[128];
extern int fm_a_full_sine[512];
extern int fm_a_half_sine[512];
extern int fm_a_square_wave[512];
extern uint32_t fm_a_total_levels[16][8][64][4];
extern uint32_t fm_a_rate_keys[2][8][2];
extern int fm_a_noise_a_levels[64];
extern int fm_a_noise_b_levels[8];
extern FmAPatch fm_a_default_patches[2][19][2];
extern uint32_t fm_a_phase_steps[512][8][16];
extern uint32_t fm_a_attack_steps[16][16];
extern uint32_t fm_a_decay_steps[16][16];
extern uint32_t fm_a_vibrato_step;
extern uint32_t fm_a_tremolo_step;
