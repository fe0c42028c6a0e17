/*
 * Plays the display layer on static memory, so a cartridge can run and its picture be read back as
 * RGB, a hash or a PNG. headless_start has to succeed first: it resets the buffer ring, fills the
 * settings, loads the image, describes the surface in frame_bitmap and powers the machine on.
 * headless_run_frames then advances it, and the read-out functions look up each surface byte in
 * headless_palette. The state is global, so a new start takes over from the previous game.
 */
#include "tests/tools/headless_machine.h"

#include <cstdio>
#include <cstring>
#include <png.h>

#include "frontend/settings.h"
#include "handheld/hw_display.h"
#include "handheld/hw_palette.h"
#include "handheld/hw_sound.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/rom.h"
#include "machine/video.h"
#include "sound/audio.h"

constexpr int SURFACE_BYTES = VIDEO_SURFACE_WIDTH * VIDEO_SURFACE_HEIGHT;
constexpr int RING = 4;

uint8_t headless_palette[256][3];
int headless_osd_message;

static uint8_t ring_buffers[RING][SURFACE_BYTES];
static uint8_t palette_shadow[256][3];

// The handheld calls the machine makes, played on plain memory.
HwLayer hw_rgb_layer;

// Only the layer moves on, from index 3 back to 0; frame_bitmap.pixels is not touched here.
void hw_flip(int) {
    hw_rgb_layer.index = (hw_rgb_layer.index + 1) % RING;
    hw_rgb_layer.current = hw_rgb_layer.virt[hw_rgb_layer.index];
}

// The index wraps at 256, and a new colour stays in the shadow until hw_palette_upload copies the
// whole table.
void hw_palette_set(int r, int g, int b, int index) {
    palette_shadow[index & 0xFF][0] = uint8_t(r);
    palette_shadow[index & 0xFF][1] = uint8_t(g);
    palette_shadow[index & 0xFF][2] = uint8_t(b);
}

void hw_palette_upload() { std::memcpy(headless_palette, palette_shadow, sizeof headless_palette); }

void osd_message_set(int code) { headless_osd_message = code; }

// Released by a successful audio start; no sound thread runs here.
void hw_sound_pause(int) {}

static void headless_display_reset() {
    std::memset(ring_buffers, 0, sizeof ring_buffers);
    for (int i = 0; i < RING; i++) hw_rgb_layer.virt[i] = ring_buffers[i];
    hw_rgb_layer.index = 1;
    hw_rgb_layer.current = hw_rgb_layer.virt[1];
}

// A refused image returns 0 with the display, message and settings already reset, but before
// frame_bitmap is set or the machine powered on.
int headless_start(const char* path, const HeadlessGame& game) {
    headless_display_reset();
    headless_osd_message = 0;
    settings_defaults();
    settings.gg_size_orig = game.gg_size_orig;
    settings.no_sprite_limit = game.no_sprite_limit;
    settings.pal = game.pal;
    settings.export_region = game.export_region;
    settings.z80_speed = game.z80_speed;
    settings.sound_rate = game.sample_rate;
    settings.fm_chip = game.fm_chip;
    if (!rom_load(path)) return 0;
    // Has to follow rom_load, whose choice it replaces; 0 also counts as a forced mapper.
    if (game.mapper >= 0) cart.mapper = game.mapper;

    machine.display = uint8_t(settings.pal);
    audio.fps = settings.pal ? 50 : 60;
    audio.psg_clock = audio.fm_clock = 3579545;
    audio.fm_core = settings.fm_chip;
    audio.sample_rate = settings.sound_rate;

    std::memset(&frame_bitmap, 0, sizeof frame_bitmap);
    frame_bitmap.pixels = hw_rgb_layer.current;
    frame_bitmap.width = 256;
    frame_bitmap.height = 224;
    // Rows lie 320 bytes apart although the picture is only 256 wide.
    frame_bitmap.pitch = VIDEO_SURFACE_WIDTH;
    frame_bitmap.depth = 8;
    frame_bitmap.granularity = 1;
    frame_bitmap.viewport = {0, 0, 256, 224, 0, 0, 0, 0, 0};
    frame_bitmap.gg_window = machine.console == CONSOLE_GG ? settings.gg_size_orig : 0;
    frame_bitmap.cpu_speed = settings.z80_speed;
    // The 1:1 placement: the picture centred on the 320 x 240 screen.
    bool window = frame_bitmap.gg_window != 0;
    // Half of what is left of 320: (320 - 160) / 2 = 80 for the window, (320 - 256) / 2 = 32 for a
    // full line.
    frame_bitmap.x_offset = window ? 80 : 32;
    // Likewise down the screen: 208 lines leave 16 above, 224 leave 8 and 192 leave 24.
    frame_bitmap.y_offset = cart.crc == tall_gg_crc ? 16 : video_is_tall_screen(cart.crc) ? (window ? 24 : 8) : 24;

    machine.territory = uint8_t(settings.export_region);
    machine.fm_setting = uint8_t(settings.fm_chip);
    machine_init();
    machine_power_on();
    return 1;
}

// With draw_last_only, three frames pass 1, 1, 0: the skipped ones still run. Zero frames do
// nothing.
void headless_run_frames(int frames, bool draw_last_only) {
    for (int i = 0; i < frames; i++) {
        bool last = i == frames - 1;
        machine_run_frame(draw_last_only && !last ? 1 : 0);
    }
}

const uint8_t* headless_surface() { return frame_bitmap.pixels; }

// The caller provides 320 * 240 * 3 = 230400 bytes.
void headless_surface_rgb(uint8_t* rgb) {
    const uint8_t* pixels = headless_surface();
    for (int i = 0; i < SURFACE_BYTES; i++) std::memcpy(rgb + 3 * i, headless_palette[pixels[i]], 3);
}

uint64_t headless_frame_hash() {
    // Static because 230400 bytes are a lot for a stack; calls share the buffer.
    static uint8_t rgb[SURFACE_BYTES * 3];
    headless_surface_rgb(rgb);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t byte : rgb) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

bool headless_write_png(const char* path) {
    static uint8_t rgb[SURFACE_BYTES * 3];
    headless_surface_rgb(rgb);
    png_image image;
    // libpng needs the structure cleared, its opaque pointer above all, before the version is set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = VIDEO_SURFACE_WIDTH;
    image.height = VIDEO_SURFACE_HEIGHT;
    image.format = PNG_FORMAT_RGB;
    bool written = png_image_write_to_file(&image, path, 0, rgb, VIDEO_SURFACE_WIDTH * 3, nullptr) != 0;
    png_image_free(&image);
    return written;
}
