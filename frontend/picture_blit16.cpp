// The 16-bit blits: pictures of 16-bit pixels into the RGB layer's 16-bit
// view, 320 pixels a row.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frontend/picture.h"

// Draws columns sx .. sx + w - 1 of rows sy .. sy + h - 1 of a picture of
// `pitch` pixels a row and `rows` rows, at (dx, dy), within the picture and
// the screen.
static void blit16(const uint16_t* pixels, int pitch, int rows, int solid, int sx, int sy, int w, int h, int dx,
                   int dy) {
    if (pixels == nullptr || hw_rgb_layer.ptr_a == nullptr) return;
    // Clips to the picture and the screen before the loops. At dx = -5 the first five columns are
    // dropped; at dx = 300 with 40 columns only 0 to 19 remain. Without any overlap the end is not
    // above the start and nothing is drawn.
    const int first_col = std::max({0, -sx, -dx}), end_col = std::min({w, pitch - sx, HW_SCREEN_WIDTH - dx});
    const int first_row = std::max({0, -sy, -dy}), end_row = std::min({h, rows - sy, HW_SCREEN_HEIGHT - dy});
    for (int row = first_row; row < end_row; row++) {
        const uint16_t* from = pixels + static_cast<size_t>(sy + row) * pitch + sx;
        uint16_t* to = hw_rgb_layer.ptr_a + (dy + row) * HW_SCREEN_WIDTH + dx;
        for (int col = first_col; col < end_col; col++)
            if (solid || from[col] != 0) to[col] = from[col];
    }
}

void image_blit16(const ImageRect* image) {
    blit16(static_cast<const uint16_t*>(image->pixels), image->width, image->height, image->solid, 0, 0,
           image->width, image->height, image->x, image->y);
}

// The height comes before the width here. The extra row is clipped when it lies below the picture.
void image_blit16_part(const ImageRect* image, int sx, int sy, int h, int w) {
    blit16(static_cast<const uint16_t*>(image->pixels), image->width, image->height, image->solid, sx, sy, w, h + 1,
           image->x, image->y);
}

uint16_t** image_split_tiles(ImageRect* image, int cols, int rows) {
    if (cols <= 0 || rows <= 0 || image->pixels == nullptr) return nullptr;
    // Whole division: a picture 100 wide in 3 columns gives tiles of 33, and the last column of
    // pixels is lost.
    const int tile_w = image->width / cols, tile_h = image->height / rows;
    if (tile_w == 0 || tile_h == 0) return nullptr;
    const int count = cols * rows;
    uint16_t** tiles = static_cast<uint16_t**>(std::calloc(count, sizeof(uint16_t*)));
    if (tiles == nullptr) return nullptr;
    const uint16_t* sheet = static_cast<const uint16_t*>(image->pixels);
    for (int t = 0; t < count; t++) {
        tiles[t] = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * tile_w * tile_h));
        if (tiles[t] == nullptr) {
            // Only the tiles made so far are freed; the picture itself is not touched until all
            // copies exist.
            for (int i = 0; i < t; i++) std::free(tiles[i]);
            std::free(tiles);
            return nullptr;
        }
        const int x0 = t % cols * tile_w, y0 = t / cols * tile_h;
        for (int y = 0; y < tile_h; y++)
            std::memcpy(tiles[t] + y * tile_w, sheet + static_cast<size_t>(y0 + y) * image->width + x0,
                        sizeof(uint16_t) * tile_w);
    }
    std::free(image->pixels);
    // Tile 0 now belongs to both the record and the returned array, so it must be freed only once.
    image->pixels = tiles[0];
    image->width = tile_w;
    image->height = tile_h;
    return tiles;
}

void image_blit16_tile(ImageRect* image, int x, int y, int cols, int rows, int frame) {
    image->x = x;
    image->y = y;
    // The position is stored even when the grid is refused. More columns than pixels would make
    // the cell width 0.
    if (cols <= 0 || rows <= 0 || cols > image->width || rows > image->height) return;
    const int cells = cols * rows;
    // The remainder keeps the sign in C++, hence the second step: frame -1 of 8 cells gives (-1 +
    // 8) % 8 = 7.
    if (frame >= cells || frame < 0) frame = (frame % cells + cells) % cells;
    const int cell_w = image->width / cols, cell_h = image->height / rows;
    blit16(static_cast<const uint16_t*>(image->pixels), image->width, image->height, image->solid,
           frame % cols * cell_w, frame / cols * cell_h, cell_w, cell_h + 1, x, y);
}
