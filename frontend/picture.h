// Pictures from files into an ImageRect (handheld/hw_display.h), and the
// 16-bit blits that draw such pictures into the RGB layer's 16-bit view.
//
// Pixels by depth: 32 one YUV-layer word per pixel (rgb_to_yuv), 16 RGB565,
// 15 and the other depths RGB555, 8 none (PNG) or palette indices (BMP).
// The pixel buffer comes from malloc; the caller releases it with free.
#pragma once

#include <cstdint>

#include "handheld/hw_display.h"

// Pictures wider or taller than this are refused, so that a small file
// cannot ask for a huge buffer.
constexpr int PICTURE_MAX_SIDE = 4096;

// 0 when loaded; 1 with a message on standard output when the file cannot
// be opened, is not a PNG or cannot be read (the record is then untouched).
int png_load_image(const char* path, ImageRect* image, int depth, int solid);
// The same for a reader that takes only a width x height picture: one whose
// header gives another size is refused before its rows and pixels take any
// memory, with 2 and that size in the record (no pixels).
int png_load_image_of_size(const char* path, ImageRect* image, int depth, int solid, int width, int height);
// The same for an uncompressed BMP of 8 or 24 bits per pixel.
int bmp_load_image(const char* path, ImageRect* image, int depth, int solid);

// Blits to (image.x, image.y) through hw_rgb_layer.ptr_a (pitch 320 pixels),
// for a display at 16 bits per pixel; with solid 0 pixels of value 0 are
// skipped. Pixels outside the screen or the picture are left out.
void image_blit16(const ImageRect* image);
// w columns from source column sx and rows sy to sy + h (h + 1 rows).
void image_blit16_part(const ImageRect* image, int sx, int sy, int h, int w);
// Cuts the picture into cols x rows tiles in row-major order, each a new
// buffer; the old pixels are freed and the record describes one tile, with
// tile 0 as its pixels. Returns the tiles (an array from malloc), or null
// with nothing changed when the grid does not fit or memory runs out.
uint16_t** image_split_tiles(ImageRect* image, int cols, int rows);
// Treats the picture as a sheet of cols x rows cells and draws cell `frame`
// (taken modulo the cell count) at (x, y), which it stores in the record;
// h + 1 rows of the cell height h.
void image_blit16_tile(ImageRect* image, int x, int y, int cols, int rows, int frame);
