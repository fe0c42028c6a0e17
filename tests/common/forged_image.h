// A small cartridge image whose CRC-32 is chosen: for the tests of what is
// keyed by the CRC (title database, PAL and quirk lists).
#pragma once

#include <cstdint>
#include <vector>

// A 16 KB image that ends in an endless loop, with 4 bytes at its end that
// give it the CRC-32 `crc` (0 keeps the plain CRC).
std::vector<uint8_t> image_with_crc(uint32_t crc);
