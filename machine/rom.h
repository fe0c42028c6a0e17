// Cartridge loading: a plain image or the first member of a zip archive into
// `cart`, with the copier header dropped, the CRC-32, the game's name, the
// console from the file name and the per-game corrections keyed by the CRC.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/file_io.h"

constexpr int ROM_PATH_BYTES = FILE_PATH_BYTES;
constexpr int ROM_PATH_COPY_BYTES = FILE_PATH_BYTES;
constexpr int CART_NAME_BYTES = 256;
constexpr int ROM_ZIP_NAME_BYTES = 256;  // a zip member's name, terminator included

constexpr uint32_t ROM_MIN_BYTES = 16384;
// The 16 KB page count is 8 bits wide: images of 4 MB or more are refused.
constexpr uint32_t ROM_MAX_BYTES = 0x400000 - 1;
constexpr uint32_t ROM_HEADER_BYTES = 512;
constexpr uint32_t ROM_MAX_FILE_BYTES = ROM_MAX_BYTES + ROM_HEADER_BYTES;

extern char rom_path[ROM_PATH_BYTES];            // the image to run, set by the front end
extern char rom_path_copy[ROM_PATH_COPY_BYTES];  // the loaded name: the path or the zip member
extern char cart_name[CART_NAME_BYTES];          // the game's name and save-file stem

// 1 when loaded; 0 when the file cannot be read whole, is a zip whose first
// member cannot, or the image is under 16 KB or 4 MB and over. After a
// failure the previous image is gone and nothing else has changed.
int rom_load(const char* path);

// The first member of a zip archive (heap buffer, freed with std::free), its
// name in name_out (at least ROM_ZIP_NAME_BYTES) and its size; null when it
// cannot be read completely with a good CRC or is larger than an image may be.
uint8_t* rom_load_from_zip(const char* path, char* name_out, int* size_out);

// 1 when `path` is a regular file that begins with "PK".
int rom_file_is_zip(const char* path);

// The CRC-32 of a ROM file, header and all; for a zip the first member's
// stored CRC. 0 when it cannot be had.
uint32_t file_crc32(const char* path);
