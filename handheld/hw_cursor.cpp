// The hardware cursor: 2-bit codes in the cursor memory, two colours with
// their alphas, position and enable. The logo is shown through it.
#include "handheld/hw_cursor.h"

#include <atomic>
#include <thread>

#include "handheld/hw_regs.h"
#include "handheld/hw_sound.h"

// Drives the hardware cursor through registers and packs its pictures into 2-bit codes; a logo
// goes through the same cursor and is dimmed by a background thread. A picture passes through
// hw_cursor_image into the cursor memory, and bit 9 of 0x2880 then shows or hides it. Register
// 0x291E holds both alphas and the size, so code that changes only the alphas reads it back first.
// hw_init must have mapped the registers and cursor memory, and hw_logo_stop must join the fade
// thread before they are released. Pass `on` as 0 or 1, since it is shifted straight into bit 9.
void hw_cursor_show(int on) {
    hw_reg_clear_bits(0x2880, 1 << 9);
    hw_reg_set_bits(0x2880, static_cast<uint16_t>(on << 9));
}

void hw_cursor_move(int x, int y) {
    hw_reg_write(0x2920, static_cast<uint16_t>(x));
    hw_reg_write(0x2922, static_cast<uint16_t>(y));
}

// The low byte of 0x291E is the picture size and is kept. Both alphas must be 0..15: a larger
// alpha2 would spill into the bits of alpha1. With size 32, alphas 1 and 2 give 0x1220.
void hw_cursor_alpha(int alpha1, int alpha2) {
    uint16_t size = hw_reg_read(0x291E) & 0xFF;
    hw_reg_write(0x291E, static_cast<uint16_t>(size | (((alpha1 << 12) | (alpha2 << 8)) & 0xFF00)));
}

// Codes: 0 colour 1, 1 colour 2, 2 transparent; four pixels a byte, the
// first in bits 0-1.
void hw_cursor_image(const uint8_t* image, int size, int value1, int r1, int g1, int b1,
                     int alpha1, int value2, int r2, int g2, int b2, int alpha2) {
    const int pixels = size * size;
    for (int i = 0; i < pixels; i += 4) {
        uint8_t byte = 0;
        // The second condition stops the read at the end of the image when the pixel count is not
        // a multiple of four.
        for (int j = 0; j < 4 && i + j < pixels; j++) {
            int p = image[i + j];
            // value1 is tested first, so it wins if both values are equal. Four pixels with codes
            // 2, 0, 1, 2 pack to 2 + 0 + 16 + 128 = 0x92.
            int code = p == value1 ? 0 : p == value2 ? 1 : 2;
            byte |= static_cast<uint8_t>(code << (2 * j));
        }
        hw_cursor_mem[i / 4] = byte;
    }
    hw_reg_write(0x291E, static_cast<uint16_t>((alpha1 << 12) | (alpha2 << 8) | size));
    // Centres the picture: size 32 gives (144, 104). A caller that wants another place must move
    // the cursor after this call.
    hw_reg_write(0x2920, static_cast<uint16_t>((320 - size) / 2));
    hw_reg_write(0x2922, static_cast<uint16_t>((240 - size) / 2));
    // Each colour takes two registers, red in the low byte and green in the high byte of the
    // first, blue alone in the second.
    hw_reg_write(0x2924, static_cast<uint16_t>(r1 | (g1 << 8)));
    hw_reg_write(0x2926, static_cast<uint16_t>(b1));
    hw_reg_write(0x2928, static_cast<uint16_t>(r2 | (g2 << 8)));
    hw_reg_write(0x292A, static_cast<uint16_t>(b2));
    hw_reg_write(0x292C, static_cast<uint16_t>(hw_cursor_phys & 0xFFFF));
    hw_reg_write(0x292E, static_cast<uint16_t>(hw_cursor_phys >> 16));
    hw_reg_write(0x2930, static_cast<uint16_t>(hw_cursor_phys & 0xFFFF));
    hw_reg_write(0x2932, static_cast<uint16_t>(hw_cursor_phys >> 16));
}

// clang-format off
// 0 outside, 1 outline, 2 inside.
const uint8_t hw_cursor_arrow[256] = {
    1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    1,2,1,0,0,0,0,0,0,0,0,0,0,0,0,0,
    1,2,2,1,0,0,0,0,0,0,0,0,0,0,0,0,
    1,2,2,2,1,0,0,0,0,0,0,0,0,0,0,0,
    1,2,2,2,2,1,0,0,0,0,0,0,0,0,0,0,
    1,2,2,2,2,2,1,0,0,0,0,0,0,0,0,0,
    1,2,2,2,2,2,2,1,0,0,0,0,0,0,0,0,
    1,2,2,2,2,2,2,2,1,0,0,0,0,0,0,0,
    1,2,2,2,2,2,2,2,2,1,0,0,0,0,0,0,
    1,2,2,2,2,2,1,1,1,1,0,0,0,0,0,0,
    1,2,2,1,2,2,1,0,0,0,0,0,0,0,0,0,
    1,2,1,0,1,2,2,1,0,0,0,0,0,0,0,0,
    1,1,0,0,1,2,2,1,0,0,0,0,0,0,0,0,
    1,0,0,0,0,1,2,2,1,0,0,0,0,0,0,0,
    0,0,0,0,0,1,1,1,0,0,0,0,0,0,0,0,
};

// A blue disc (2) with a white T (1).
const uint8_t hw_logo_image[1024] = {
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,2,2,2,2,2,2,2,2,2,2,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,0,0,0,0,0,0,0,
    0,0,0,0,0,0,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,0,0,0,0,0,0,
    0,0,0,0,0,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,0,0,0,0,0,
    0,0,0,0,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,0,0,0,0,
    0,0,0,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,0,0,0,
    0,0,2,2,2,2,2,2,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,2,2,2,2,2,2,0,0,
    0,0,2,2,2,2,2,2,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,2,2,2,2,2,2,0,0,
    0,0,2,2,2,2,2,2,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,2,2,2,2,2,2,0,0,
    0,2,2,2,2,2,2,2,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,2,2,2,2,2,2,2,0,
    0,2,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,2,0,
    0,2,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,2,0,
    0,2,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,2,0,
    0,2,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,2,0,
    0,2,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,2,0,
    0,2,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,2,0,
    0,2,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,2,0,
    0,2,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,2,0,
    0,2,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,2,0,
    0,0,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,0,0,
    0,0,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,0,0,
    0,0,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,0,0,
    0,0,0,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,0,0,0,
    0,0,0,0,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,0,0,0,0,
    0,0,0,0,0,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,0,0,0,0,0,
    0,0,0,0,0,0,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,0,0,0,0,0,0,
    0,0,0,0,0,0,0,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,2,2,2,2,2,2,2,2,2,2,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
};
// clang-format on

static std::thread hw_logo_thread_handle;

// Clearing the enable bit first keeps a half-loaded picture off the screen; it is set again only
// once picture and position are in place.
void hw_logo_show(int on) {
    hw_reg_clear_bits(0x2880, 1 << 9);
    if (!on) return;
    hw_cursor_image(hw_logo_image, 32, 2, 32, 32, 255, 15, 1, 255, 255, 255, 15);
    // Replaces the centred position set by hw_cursor_image: 320 - 32 = 288 and 240 - 32 = 208.
    hw_reg_write(0x2920, 288);  // bottom-right corner
    hw_reg_write(0x2922, 208);
    hw_reg_set_bits(0x2880, 1 << 9);
    // Assigning to a std::thread that is still joinable ends the process, so an earlier fade is
    // joined first. That can block for as long as the earlier fade still has to run, up to about
    // 3.4 seconds.
    hw_logo_stop();
    hw_logo_thread_handle = std::thread(hw_logo_fade_thread, nullptr);
}

// After three seconds the two alphas step down from 15 and 15 to 1 and 2.
void* hw_logo_fade_thread(void*) {
    hw_platform->usleep(3025000);
    for (int s = 0; s < 16; s++) {
        // The flag is looked at only between steps, so a quit request during the first sleep is
        // noticed when that sleep ends.
        if (hw_sound_quit.load(std::memory_order_relaxed)) return nullptr;
        // Integer division makes the steps: s = 0 gives 15 and 15, s = 8 gives 98 / 15 + 1 = 7 and
        // 91 / 15 + 2 = 8, s = 15 gives 1 and 2.
        int alpha1 = (210 - 14 * s) / 15 + 1;
        int alpha2 = (195 - 13 * s) / 15 + 2;
        uint16_t size = hw_reg_read(0x291E) & 0xFF;
        hw_reg_write(0x291E, static_cast<uint16_t>(((alpha1 << 4 | alpha2) << 8) | size));
        hw_platform->usleep(25000);
    }
    return nullptr;
}

// A handle that never started a thread, or was already joined, is not joinable, so repeated calls
// do nothing.
void hw_logo_stop() {
    if (hw_logo_thread_handle.joinable()) hw_logo_thread_handle.join();
}
