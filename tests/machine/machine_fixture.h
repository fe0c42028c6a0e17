// A cartridge built in the test and a machine reset around it, without any
// file: the image is handed to `cart` directly.
#pragma once

#include "frontend/settings.h"
#include "handheld/hw_palette.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/vdp.h"
#include "machine/video.h"
#include "tests/machine/fakes.h"
#include "z80/z80.h"

#include <cstdint>
#include <cstring>
#include <vector>

// An image whose every kilobyte names itself: each byte pair holds the
// kilobyte's number plus FAKE_IMAGE_TAG, little-endian.
inline std::vector<uint8_t> self_naming_image(size_t bytes) {
    std::vector<uint8_t> image(bytes);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        unsigned tag = unsigned(i / MEM_PAGE_BYTES) + FAKE_IMAGE_TAG;
        image[i] = uint8_t(tag);
        image[i + 1] = uint8_t(tag >> 8);
    }
    return image;
}

inline void insert_cart(std::vector<uint8_t>& image, int mapper, uint32_t crc = 0) {
    cart.rom = image.data();
    cart.rom_size = uint32_t(image.size());
    cart.page_count = uint8_t(image.size() >> 14);
    cart.crc = crc;
    cart.mapper = mapper;
}

// The CPU's view of one address, as the CPU reads it.
inline uint8_t cpu_read(int address) { return z80_read_pages[address >> 10][address & 0x3FF]; }

inline void cpu_write(int address, int value) { z80_write_byte(address, value); }

// A console ready to run: core set-up and a core reset as machine_init and
// machine_power_on do them, without the renderer and the battery file.
inline void start_console(uint8_t console, uint8_t territory = TERRITORY_EXPORT,
                          uint8_t display = DISPLAY_NTSC, uint8_t fm = FM_OFF) {
    std::memset(&machine, 0, sizeof machine);
    machine.console = console;
    machine.territory = territory;
    machine.display = display;
    machine.fm_setting = fm;
    pad_input = PadInput{};
    fake_reset_calls();
    machine_core_init();
    io_init();
    vdp_start();
    machine_core_reset();
    io_reset();
    vdp_reset();
}

// The output surface the renderer draws into during a test.
inline uint8_t test_frame_pixels[320 * 240];

// A game started as the front end starts one: cart, machine and output
// surface filled, then machine_init and machine_power_on.
inline void boot(std::vector<uint8_t>& image, uint8_t console = CONSOLE_SMS,
                 uint8_t display = DISPLAY_NTSC, float speed = 1.0f, int mapper = MAPPER_SEGA,
                 uint8_t fm = FM_OFF) {
    insert_cart(image, mapper);
    std::memset(&machine, 0, sizeof machine);
    machine.console = console;
    machine.fm_setting = fm;
    machine.display = display;
    machine.territory = TERRITORY_EXPORT;
    pad_input = PadInput{};
    frame_bitmap = FrameBitmap{};
    frame_bitmap.pixels = test_frame_pixels;
    frame_bitmap.width = 256;
    frame_bitmap.height = 224;
    frame_bitmap.pitch = 320;
    frame_bitmap.depth = 8;
    frame_bitmap.granularity = 1;
    frame_bitmap.x_offset = 32;
    frame_bitmap.cpu_speed = speed;
    frame_bitmap.viewport = FrameViewport{0, 0, 256, 224, 0, 0, 0, 0, 0};
    fake_reset_calls();
    machine_init();
    machine_power_on();
}

// A 32 KB image that starts with the given code.
inline std::vector<uint8_t> code_image(std::initializer_list<uint8_t> code) {
    std::vector<uint8_t> image(32 * 1024);
    std::copy(code.begin(), code.end(), image.begin());
    return image;
}
