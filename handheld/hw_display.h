// The display layers: the RGB layer (8-bit palettised or 16-bit, 320x240)
// with its ring of back buffers, the four YUV sub-regions, their flips,
// scalers and blending regions, and the blits into the RGB back buffer.
#pragma once

#include <cstdint>

struct HwLayer {
    uint8_t* current;   // back buffer: the one to draw into next
    uint16_t* ptr_a;    // the same, as 16-bit pixels
    uint32_t* ptr_b;    // the same, as 32-bit words (YUV pictures)
    uint32_t phys[4];   // physical addresses of the ring (a YUV layer uses 2)
    int flags;          // YUV only: bit 0 shows +153,600 bytes, bit 1 +640 bytes
    int index;          // ring position shown by the next flip
    uint8_t* virt[4];   // mapped addresses of the ring's buffers
};

constexpr int HW_SCREEN_WIDTH = 320;
constexpr int HW_SCREEN_HEIGHT = 240;
constexpr int HW_YUV_LAYERS = 4;               // A1, B1, A2, B2
constexpr uint32_t HW_YUV_BUFFER_BYTES = 0x4B000; // 307,200

extern HwLayer hw_rgb_layer;
extern HwLayer hw_yuv_layers[HW_YUV_LAYERS];

// A picture in memory, drawn by the blits: bytes at 8 bpp, 16-bit words at
// 15 and 16, 32-bit words at 32 bits per pixel; rows contiguous.
struct ImageRect {
    int x;
    int y;
    int width;
    int height;
    int solid;      // 0: pixels of value 0 are skipped
    void* pixels;   // heap buffer, owned by whoever loaded the picture
};

// Shows the RGB back buffer (layer 0, the only valid one) and moves
// hw_rgb_layer.current on to the next ring entry.
void hw_flip(int layer);
// Shows the back buffer of YUV sub-region k (0..3).
void hw_yuv_flip(int k);
void hw_wait_vsync();
void hw_wait_hsync();

// Scale factors for a w x h picture to fill the screen.
void hw_rgb_scale(int w, int h);
void hw_yuv_scale(int k, int w, int h);

// Modes: -1 off, 0..15 alpha blending at that level, 16 colour-key
// transparency, 17 opaque. Regions 1-4 are split at (x_end, y_end).
void hw_rgb_regions(int mode1, int mode2, int mode3, int mode4, int x_end, int y_end);
// -1 off, otherwise on with that value as the sub-region's flags.
void hw_yuv_regions(int mode_a1, int mode_b1, int mode_a2, int mode_b2, int x_end, int y_end);

void hw_reg_2934_set(int a, int b);
void hw_reg_2946_set(int v);

// Copy a picture to (x, y) of the RGB back buffer; pixels outside the screen
// are dropped.
void hw_blit_rect8(const ImageRect* rect);
void hw_blit_rect16(const ImageRect* rect);
// The blit of the depth chosen by hw_init.
extern void (*hw_blit_callback)(const ImageRect* rect);
