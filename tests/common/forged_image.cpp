#include "tests/common/forged_image.h"

#include <zlib.h>

#include <cstring>

// The reflected CRC-32 run backwards over four bytes: the patch that takes
// the register after the image's other bytes to the wanted CRC.
static void crc_patch(uint8_t* bytes, size_t length, uint32_t wanted) {
    uint32_t table[256];
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    const uint32_t before = ~static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(length - 4)));
    uint32_t reg = ~wanted;
    for (int step = 0; step < 4; step++) {
        uint32_t j = 0;
        while ((table[j] >> 24) != (reg >> 24)) j++;
        reg = ((reg ^ table[j]) << 8) | j;
    }
    const uint32_t patch = reg ^ before;
    for (int i = 0; i < 4; i++) bytes[length - 4 + i] = static_cast<uint8_t>(patch >> (8 * i));
}

std::vector<uint8_t> image_with_crc(uint32_t crc) {
    std::vector<uint8_t> image(16384, 0);
    const uint8_t program[] = {0xF3, 0xC3, 0x01, 0x00};  // di; jp 0x0001
    std::memcpy(image.data(), program, sizeof program);
    if (crc != 0) crc_patch(image.data(), image.size(), crc);
    return image;
}
