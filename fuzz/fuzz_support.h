// What every harness shares: a start folder of its own, files written from
// an input, and the tests' cartridges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Once per process: a fresh start folder with "data", "saves" and
// "marquees" in the temporary folder, made the current folder (the program
// names its files relative to it) and removed again at exit.
void fuzz_enter_start_folder();
// Writes the bytes to `path`, replacing what was there; false, with a line
// on stderr, when the PC cannot (the input is then passed over).
bool fuzz_write_file(const char* path, const uint8_t* data, size_t size);
void fuzz_remove_file(const char* path);
// Rewrites the last four bytes of the `size` bytes at `data` (at least four)
// so that their CRC-32 is `target`: an image a lookup by CRC finds.
void fuzz_force_crc32(uint8_t* data, size_t size, uint32_t target);
// The path of one of the tests' cartridges ("demo", "mapper", ...).
std::string fuzz_testrom(const char* name);
// Stops the harness with a message: the harness itself is wrong, not the
// program it drives.
[[noreturn]] void fuzz_harness_fault(const char* what);
