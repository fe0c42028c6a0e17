// Text in a 6x10 font, drawn glyph by glyph straight into the RGB back buffer.
#include "handheld/hw_text.h"

#include <cstdarg>
#include <cstdio>

#include "handheld/hw_display.h"

HwTextContext hw_text_default;
void (*hw_glyph_callback)(HwTextContext* ctx, int c);

HwTextContext* hw_font_setup(HwTextContext* ctx, int width, int height, const uint8_t* font,
                             int fg, int bg, int solid) {
    ctx->x = 0;
    ctx->y = 0;
    ctx->width = width;
    ctx->first_mask = 1 << (width - 1);
    ctx->height = height;
    ctx->font = font;
    ctx->fg = static_cast<uint16_t>(fg);
    ctx->bg = static_cast<uint16_t>(bg);
    ctx->solid = solid;
    return ctx;
}

void hw_printf(HwTextContext* ctx, int x, int y, const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    if (!ctx) ctx = &hw_text_default;
    const int start_x = x >= 0 ? (ctx->x = x) : ctx->x;
    const int start_y = y >= 0 ? (ctx->y = y) : ctx->y;
    for (const char* p = text; *p; p++) {
        switch (*p) {
        case '\n':
            ctx->y += ctx->height;
            ctx->x = start_x;
            break;
        case '\r': ctx->x = start_x; break;
        case '\b':
            ctx->x = start_x;
            ctx->y = start_y;
            break;
        default:
            hw_glyph_callback(ctx, static_cast<unsigned char>(*p));
            ctx->x += ctx->width;
        }
    }
}

// One glyph: `rows` rows of the bits from `first_mask` down to bit 0, each row
// one screen line below the last; pixels off the screen are dropped.
template <typename Pixel>
static void hw_glyph(const HwTextContext* ctx, int c, Pixel* screen, int rows, unsigned first_mask,
                     Pixel set, Pixel clear) {
    const uint8_t* glyph = ctx->font + 10 * (c & 0xFF);
    for (int row = 0; row < rows; row++, glyph++) {
        const int y = ctx->y + row;
        int x = ctx->x;
        for (unsigned mask = first_mask; mask; mask >>= 1, x++) {
            if (y < 0 || y >= HW_SCREEN_HEIGHT || x < 0 || x >= HW_SCREEN_WIDTH) continue;
            Pixel& pixel = screen[y * HW_SCREEN_WIDTH + x];
            if (*glyph & mask)
                pixel = set;
            else if (ctx->solid)
                pixel = clear;
        }
    }
}

// Palette entry 255 on 254: the colours hw_init and the video reset keep
// white and black.
void hw_glyph_8bpp(HwTextContext* ctx, int c) {
    hw_glyph<uint8_t>(ctx, c, hw_rgb_layer.current, ctx->height & 0xFF, ctx->first_mask & 0xFF,
                      255, 254);
}

void hw_glyph_16bpp(HwTextContext* ctx, int c) {
    hw_glyph<uint16_t>(ctx, c, hw_rgb_layer.ptr_a, ctx->height & 0xFFFF,
                       ctx->first_mask & 0xFFFF, ctx->fg, ctx->bg);
}
