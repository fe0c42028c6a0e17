// Save states in ten slots per game and the cartridge's battery RAM, in files
// named by the game's stem: "saves/<stem>.st<slot>" and "saves/<stem>.sram".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The current save-state slot, 0-9; set by the front end.
extern int save_slot;

constexpr size_t STATE_FILE_BYTES = 57746;
constexpr uint16_t STATE_VERSION = 0x0101;
// "saves/" and ".st9" or ".sram" fit a 256-byte name with a stem of at most 244.
constexpr size_t STATE_STEM_MAX = 244;

// Block offsets in a state file.
constexpr size_t STATE_OFFSET_VERSION = 4;
constexpr size_t STATE_OFFSET_VDP = 6;
constexpr size_t STATE_OFFSET_MACHINE = 16522;
constexpr size_t STATE_OFFSET_BANKS = 24742;
constexpr size_t STATE_OFFSET_SAVE_RAM = 24746;
constexpr size_t STATE_OFFSET_CPU = 57514;
constexpr size_t STATE_OFFSET_FM = 57586;
constexpr size_t STATE_OFFSET_PSG = 57654;

// Writes the current slot's file through a temporary name, then syncs:
// 1 when the whole file is in place, 0 otherwise.
int state_save_slot();
// Loads the current slot's file: 1 when loaded; 0 when it is missing or not a
// state this system can run (then the running game is untouched).
int state_load_slot();

// The whole machine as a state file image, and back. state_decode checks the
// image first and changes nothing when it refuses it (0).
void state_encode(uint8_t* out);
int state_decode(const uint8_t* bytes, size_t size);

// The same on open files: write reports a failed or short write as 0.
int state_write(FILE* file);
int state_read(FILE* file);

// Battery RAM of 32 KB: mode 1 loads "saves/<stem>.sram" into save_ram (blank
// where the file is missing or short), mode 0 writes it when the game used
// cartridge RAM, any other mode does nothing. `kind` is not used. Returns 0
// when a write failed or the name does not fit, else 1.
int sram_file(uint8_t* save_ram, int kind, int mode);
