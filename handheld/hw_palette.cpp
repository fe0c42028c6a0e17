// The RGB layer's palette (a shadow copy uploaded whole through the palette
// data port), colour key, gamma ramp and the pixel packers.
#include "handheld/hw_palette.h"

#include <cmath>

#include "handheld/hw_regs.h"

uint16_t hw_palette_shadow[512];

void hw_palette_set(int r, int g, int b, int index) {
    uint16_t* entry = &hw_palette_shadow[2 * (index & 0xFF)];
    entry[0] = static_cast<uint16_t>((g << 8) | b);
    entry[1] = static_cast<uint16_t>(r);
}

// The data port steps its own index after every word.
void hw_palette_upload() {
    hw_reg_write(0x2958, 0);
    for (uint16_t word : hw_palette_shadow) hw_reg_write(0x295A, word);
}

void hw_rgb_color_key(int r, int g, int b) {
    hw_reg_write(0x2902, static_cast<uint16_t>(((g & 0xF) << 4) + (b & 0xF)));
    hw_reg_write(0x2904, static_cast<uint16_t>(r & 0xF));
}

void hw_set_gamma(float gamma) {
    hw_reg_clear_bits(0x2880, 1 << 12);
    hw_reg_write(0x295C, 0);
    for (int i = 0; i < 256; i++) {
        double level = std::pow(i * (1.0 / 255), 2.0 - gamma) * 255 + 0.5;
        if (!(level >= 0 && level < 4294967296.0)) level = 0;  // 0 to a negative power
        uint16_t v = static_cast<uint16_t>(static_cast<unsigned>(level) & 0xFF);
        hw_reg_write(0x295E, static_cast<uint16_t>((v << 8) | v));
        hw_reg_write(0x295E, v);
    }
}

uint16_t pack_rgb555(int r, int g, int b, int flag) {
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xF8) << 3) | (flag << 5) |
                                 ((b & 0xF8) >> 3));
}

uint16_t pack_rgb565(int r, int g, int b) {
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xF8) >> 3));
}

uint32_t rgb_to_yuv(int r, int g, int b) {
    uint32_t y = static_cast<uint32_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16) & 0xFF;
    uint32_t u = static_cast<uint32_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128) & 0xFF;
    uint32_t v = static_cast<uint32_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128) & 0xFF;
    return y | (u << 8) | (y << 16) | (v << 24);
}
