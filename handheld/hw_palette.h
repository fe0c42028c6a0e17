// The RGB layer's 256-entry palette with its shadow copy, the colour key,
// the gamma ramp and the pixel packers.
#pragma once

#include <cstdint>

// Entry n: word 2n = (g << 8) | b, word 2n + 1 = r.
extern uint16_t hw_palette_shadow[512];

// Sets one shadow entry; the screen changes only at the next upload.
void hw_palette_set(int r, int g, int b, int index);
// Sends the whole shadow palette to the display controller.
void hw_palette_upload();

void hw_rgb_color_key(int r, int g, int b);
void hw_set_gamma(float gamma);

uint16_t pack_rgb555(int r, int g, int b, int flag);
uint16_t pack_rgb565(int r, int g, int b);
// A YUV-layer word for two pixels of one colour: bytes Y, U, Y, V from the lowest.
uint32_t rgb_to_yuv(int r, int g, int b);
