/*
 * Reads a loaded picture at the pixel width its depth implies, draws the 16-bit ones into a static
 * buffer, and takes over the pixels, leaving the caller a null pointer.
 */
#include "fuzz/fuzz_pictures.h"

#include <cstdint>
#include <cstdlib>

#include "frontend/picture.h"

static uint16_t screen[HW_SCREEN_WIDTH * HW_SCREEN_HEIGHT];  // the RGB layer's 16-bit view

unsigned fuzz_use_picture(ImageRect* image, int depth) {
    // Widened before multiplying, so the product is not computed in int.
    const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    unsigned sum = 0;
    if (image->pixels != nullptr) {
        for (size_t i = 0; i < count; i++) {
            if (depth == 32) sum += static_cast<const uint32_t*>(image->pixels)[i];
            else if (depth == 8) sum += static_cast<const uint8_t*>(image->pixels)[i];
            else sum += static_cast<const uint16_t*>(image->pixels)[i];
        }
        if (depth == 15 || depth == 16) {
            hw_rgb_layer.ptr_a = screen;
            image_blit16(image);
        }
    }
    // free accepts null, so a picture without pixels returns 0.
    std::free(image->pixels);
    image->pixels = nullptr;
    return sum;
}
