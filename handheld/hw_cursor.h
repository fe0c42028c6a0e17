// The hardware cursor: a 16x16 or 32x32 picture of 2-bit codes with two
// colours, shown over both layers. Also the logo shown through it.
#pragma once

#include <cstdint>

void hw_cursor_show(int on);
void hw_cursor_move(int x, int y);
void hw_cursor_alpha(int alpha1, int alpha2);
// Loads a size x size picture of one byte per pixel: pixels equal to value1
// show colour 1, pixels equal to value2 colour 2, all others are transparent;
// the cursor is centred and neither shown nor hidden.
void hw_cursor_image(const uint8_t* image, int size, int value1, int r1, int g1, int b1,
                     int alpha1, int value2, int r2, int g2, int b2, int alpha2);

// Built-in 16x16 arrow: 0 outside, 1 outline, 2 inside.
extern const uint8_t hw_cursor_arrow[256];
// Built-in 32x32 logo: 0 transparent, 1 white, 2 blue.
extern const uint8_t hw_logo_image[1024];

// Shows the logo in the bottom-right corner and fades it out, or hides it.
void hw_logo_show(int on);
void* hw_logo_fade_thread(void* arg);
// Waits for the fade thread, if one was started (called at shut-down).
void hw_logo_stop();
