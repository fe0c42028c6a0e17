// Writes the seed corpora of the harnesses (fuzz/corpus/HARNESS/seed-*) from
// the tests' cartridges and from files the program itself writes: save
// states, battery RAM, settings files, a PNG of the screen. Each seed is small;
// the fuzzer grows the rest. Run by the fuzz_seeds target:
//   make_seeds CORPUS_FOLDER
// With --whole, only the seeds too large to keep in the tree, for a fuzzing
// run's own corpus (scripts/fuzz): whole save states, a whole battery file and
// whole cartridge images.
//   make_seeds --whole CORPUS_FOLDER
#include <linux/joystick.h>
#include <png.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/rom_list.h"
#include "frontend/settings.h"
#include "fuzz/fuzz_machine.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/state_overlay.h"
#include "machine/machine.h"
#include "machine/rom.h"
#include "machine/romdb.h"
#include "machine/state.h"
#include "tests/tools/headless_machine.h"

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

constexpr size_t PAGE_BYTES = 16384;

// Absolute, and set in main before the start folder is entered; a relative path would afterwards
// point inside that temporary folder.
static fs::path corpus;

static void seed(const char* harness, const std::string& name, const Bytes& bytes) {
    const fs::path folder = corpus / harness;
    fs::create_directories(folder);
    std::ofstream out(folder / ("seed-" + name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fuzz_harness_fault("cannot write a seed");
}

static void seed_text(const char* harness, const std::string& name, const std::string& text) {
    seed(harness, name, Bytes(text.begin(), text.end()));
}

static Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Only the end is trimmed: {5, 0, 7, 0, 0} becomes {5, 0, 7}, and input of nothing but zeros comes
// back empty.
static Bytes without_trailing_zeros(Bytes bytes) {
    while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
    return bytes;
}

// The start of a file up to its first kilobyte of zeros, without the zeros
// it ends in.
static Bytes leading_part(Bytes bytes) {
    // Blocks are aligned to 1024 bytes, so a run of zeros counts only if it fills one of them, or
    // the shorter last block. With data in bytes 0 to 1499 and zeros up to 4096, the block at 2048
    // is the first blank one; the cut leaves 2048 bytes and the final trim 1500.
    for (size_t at = 0; at < bytes.size(); at += 1024) {
        const size_t end = std::min(bytes.size(), at + 1024);
        if (std::all_of(bytes.begin() + at, bytes.begin() + end, [](uint8_t b) { return b == 0; })) {
            bytes.resize(at);
            break;
        }
    }
    return without_trailing_zeros(bytes);
}

// The cartridge harness lays its image at the start of whole 16 KB pages:
// the seed is a cartridge's program, the leading part of its first page,
// after the choices (fuzz_cartridge.cpp) and the cartridge's length in pages.
struct CartridgeSeed {
    const char* cart;
    const char* name;
    uint8_t choices;
    uint8_t extras;       // byte 2
    uint16_t title = 0;   // bytes 3-4
};

static Bytes cartridge_input(const CartridgeSeed& s, uint8_t pages, const Bytes& image) {
    Bytes input(5 + image.size());
    input[0] = s.choices;
    input[1] = pages;
    input[2] = s.extras;
    input[3] = uint8_t(s.title);
    input[4] = uint8_t(s.title >> 8);
    std::copy(image.begin(), image.end(), input.begin() + 5);
    return input;
}

static Bytes zip_of(const char* cart, const char* member);

static void cartridge_seeds() {
    const uint16_t first_quirk = uint16_t(rom_db_count);
    uint16_t sms_mode = 0;  // a Game Gear title that runs as a Master System
    while (sms_mode < rom_db_count && !rom_db[sms_mode].sms_mode) sms_mode++;
    const CartridgeSeed seeds[] = {
        {"demo", "demo", 0, 0},
        {"demo", "demo-gg-fm-a-pal", 0x08 | 1 << 5 | 0x80, 0},
        {"demo", "demo-fm-b-copier-header", 0x10 | 2 << 5, 0},
        {"demo", "demo-known-title", 0, 2, 0},
        {"demo", "demo-gg-known-title", 0x08, 2, 1},
        {"demo", "demo-gg-as-master-system", 0x08, 2, sms_mode},
        {"irq_counts", "irq_counts", 0, 0},
        {"mapper", "mapper", 0, 0},
        {"mapper", "mapper-none", 1, 0},
        {"mapper", "mapper-codemasters-quirk", 0, 2, first_quirk},
        {"mapper", "mapper-korean", 4, 0},
        {"padlog", "padlog", 0, 0},
    };
    for (const CartridgeSeed& s : seeds) {
        const Bytes whole = read_all(fuzz_testrom(s.cart));
        seed("cartridge", s.name, cartridge_input(s, uint8_t(whole.size() / PAGE_BYTES), leading_part(whole)));
    }
    seed("cartridge", "too-short", {0x00, 0x00, 0x00, 0x00, 0x00, 0xF3, 0xC3, 0x00, 0x00});
    seed("cartridge", "four-mb", cartridge_input({"demo", "", 0, 1}, 255, {0xF3, 0xC3, 0x00, 0x00}));
    seed("cartridge", "zip", cartridge_input({"demo", "", 0, 0}, 0, zip_of("demo", "demo.sms")));
}

// Whole images, the file as given (no length in pages).
static void whole_cartridge_seeds() {
    for (const char* cart : {"demo", "irq_counts", "mapper", "padlog"})
        seed("cartridge", std::string("whole-") + cart, cartridge_input({cart, "", 0, 0}, 0, read_all(fuzz_testrom(cart))));
}

// Builds the archive as a file in the start folder, reads it back and removes it, so each call can
// use the same name.
static Bytes zip_of(const char* cart, const char* member) {
    const std::string path = "seed.zip";
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    const Bytes image = read_all(fuzz_testrom(cart));
    // The calls run from left to right and stop at the first failure, so a null `zip` never
    // reaches minizip. zipClose writes the central directory, without which the file read below
    // would not be a complete archive.
    if (zip == nullptr ||
        zipOpenNewFileInZip(zip, member, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) != ZIP_OK ||
        zipWriteInFileInZip(zip, image.data(), static_cast<unsigned>(image.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK || zipClose(zip, nullptr) != ZIP_OK)
        fuzz_harness_fault("cannot write a zip archive");
    Bytes bytes = read_all(path);
    fs::remove(path);
    return bytes;
}

static void zip_seeds() {
    seed("zip", "demo", zip_of("demo", "demo.sms"));
    // The cartridge on disk is irq_counts.sms; only the member's name carries the .gg ending.
    seed("zip", "irq_counts-gg", zip_of("irq_counts", "irq_counts.gg"));
    seed("zip", "mapper", zip_of("mapper", "mapper.sms"));
}

// A state the program saves, and what its harnesses take of it.
static void state_seeds() {
    for (int game = 0; game < FUZZ_DEMO_GAMES; game++) {
        if (!fuzz_start_demo(game)) fuzz_harness_fault("the demo cartridge does not load");
        fuzz_machine_frames(FUZZ_DEMO_START_FRAMES);
        // state_encode gets no length, so the buffer must have the full size of a state file
        // beforehand.
        Bytes state(STATE_FILE_BYTES);
        state_encode(state.data());
        // Two truncated files, taken from the first game only: one ends where the VDP block
        // begins, the other after 1 KB.
        if (game == 0) {
            seed("state", "header", Bytes(state.begin(), state.begin() + STATE_OFFSET_VDP));
            seed("state", "cut-in-vram", Bytes(state.begin(), state.begin() + 1024));
        }
        // The first byte picks the demo game; the overlay bytes follow it.
        Bytes small = {static_cast<uint8_t>(game)};
        for (const StateRegion& region : state_overlay_order) {
            // The 1 taken off is the game byte. The first four regions add up to exactly
            // STATE_OVERLAY_SMALL_BYTES, so the loop stops before VRAM, work RAM and save RAM. A
            // large region moved ahead of them in state_overlay_order would end up in these seeds.
            if (small.size() - 1 >= STATE_OVERLAY_SMALL_BYTES) break;
            small.insert(small.end(), state.begin() + region.offset, state.begin() + region.offset + region.size);
        }
        // Indexed by game: if FUZZ_DEMO_GAMES grows, a name must be added here, or the new
        // elements are null pointers.
        static const char* const names[FUZZ_DEMO_GAMES] = {"sms", "gg", "fm-a", "fm-b"};
        seed("state_deep", names[game], small);
        machine_shutdown();
    }
}

// The battery file the mapper cartridge leaves; a short file means the rest
// is blank.
static void battery_seeds() {
    if (!headless_start(fuzz_testrom("mapper").c_str())) fuzz_harness_fault("the mapper cartridge does not load");
    fuzz_machine_frames(FUZZ_DEMO_START_FRAMES);
    machine_power_off();
    machine_shutdown();
    // Read only after power-off and shutdown, from the "saves" folder that fuzz_enter_start_folder
    // made.
    seed("battery", "mapper", leading_part(read_all("saves/mapper.sram")));
    seed("battery", "empty", {});
    fs::remove("saves/mapper.sram");
}

// settings_encode is given no length either; SETTINGS_FILE_BYTES sets the room it has.
static Bytes settings_file(const Settings& s) {
    Bytes bytes(SETTINGS_FILE_BYTES);
    settings_encode(s, bytes.data());
    return bytes;
}

static void settings_seeds() {
    settings_defaults();
    settings_default_keys(settings.players);
    const Settings defaults = settings;
    seed("settings", "defaults", settings_file(defaults));

    Settings chosen = defaults;
    chosen.sound_rate = 44100;
    chosen.pal = 1;
    chosen.fm_chip = 2;
    chosen.codemasters = 1;
    chosen.cpu_mhz = 200;
    chosen.fullscreen = 1;
    std::snprintf(chosen.marquee_path, sizeof chosen.marquee_path, "marquees/picture.png");
    chosen.player_count = 2;
    chosen.z80_speed = 1.5f;
    chosen.gg_size_orig = 0;
    chosen.no_sprite_limit = 0;
    chosen.gg_expand = 1;
    chosen.players[1] = chosen.players[0];
    chosen.players[1].joystick = 1;
    chosen.players[1].use_joystick = 1;
    seed("settings", "chosen", settings_file(chosen));

    Settings marquee = defaults;
    marquee.export_region = 0;
    marquee.fm_chip = 1;
    std::snprintf(marquee.marquee_path, sizeof marquee.marquee_path, "marquees/picture.png");
    seed("settings", "marquee", settings_file(marquee));
    // The marquees the harness keeps besides "picture.png": a picture of
    // another size and one cut short.
    for (const char* other : {"small", "broken"}) {
        std::snprintf(marquee.marquee_path, sizeof marquee.marquee_path, "marquees/%s.png", other);
        seed("settings", std::string("marquee-") + other, settings_file(marquee));
    }
    Bytes cut = settings_file(defaults);
    cut.resize(100);
    seed("settings", "short", cut);
}

// A PNG written by libpng from rows of 8-bit channels.
static Bytes png_of(int width, int height, int colour_type, int bit_depth, int interlace, const Bytes& pixels,
                    const std::vector<png_color>& palette = {}) {
    const std::string path = "seed.png";
    FILE* file = std::fopen(path.c_str(), "wb");
    // With null handlers libpng uses its own error handling, which prints the message and jumps to
    // the setjmp point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The null checks must come before setjmp, which needs a valid `png`. A libpng error in any
    // later call comes back here with a nonzero value and ends in the harness fault, which does
    // not return, so nothing has to be released on that path.
    if (file == nullptr || png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)))
        fuzz_harness_fault("cannot write a PNG");
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bit_depth, colour_type, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes the chunks that precede the
    // pixels.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    // `pixels` must hold whole rows without padding: the RGBA picture has 24 bytes in 2 rows, so
    // 12 a row, 3 pixels of 4 channels.
    const size_t row_bytes = pixels.size() / height;
    std::vector<png_bytep> rows;
    // libpng asks for non-const row pointers, but writing only reads the pixels.
    for (int y = 0; y < height; y++) rows.push_back(const_cast<png_bytep>(pixels.data() + y * row_bytes));
    // Takes the picture as a whole and makes all the Adam7 passes itself, so interlaced output
    // needs no loop here.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers; read_all would otherwise see a cut file.
    std::fclose(file);
    Bytes bytes = read_all(path);
    fs::remove(path);
    return bytes;
}

static void png_seeds() {
    // The screen of the demo, as the tests' headless tool writes it: a whole
    // 320 x 240 picture, the marquee's size.
    if (!fuzz_start_demo(0)) fuzz_harness_fault("the demo cartridge does not load");
    headless_run_frames(FUZZ_DEMO_START_FRAMES, true);
    if (!headless_write_png("screen.png")) fuzz_harness_fault("cannot write the screen");
    machine_shutdown();
    seed("png", "screen", read_all("screen.png"));
    fs::remove("screen.png");

    // Six pixels of four bytes, with alpha values 255, 128 and 0 in the first row: opaque, half
    // and fully transparent.
    const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255, 0, 0, 0, 255, 9, 9, 9, 0};
    seed("png", "rgba", png_of(3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_NONE, rgba));
    seed("png", "rgba-interlaced", png_of(3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7, rgba));
    const std::vector<png_color> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    seed("png", "palette", png_of(3, 2, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, {0, 1, 2, 2, 1, 0}, colours));
    seed("png", "grey", png_of(3, 2, PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, {0, 50, 100, 150, 200, 250}));
    // 3 x 2 pixels of three 16-bit channels make 36 bytes. The values wrap at 256: byte 11 is 253,
    // byte 12 is 276 - 256 = 20.
    Bytes deep(3 * 2 * 6);
    for (size_t i = 0; i < deep.size(); i++) deep[i] = static_cast<uint8_t>(i * 23);
    seed("png", "rgb-16-bit", png_of(3, 2, PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE, deep));
}

// An uncompressed BMP, bottom-up rows padded to 4 bytes, with an information
// header of `info_size` bytes.
static Bytes bmp_of(int width, int height, int bits, const Bytes& rows_top_down, const Bytes& palette,
                    uint32_t info_size) {
    // Bits per row rounded up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so 3 words
    // or 12 bytes, of which 9 are pixels. 4 pixels of 8 bits fill 4 bytes exactly.
    const int stride = (width * bits + 31) / 32 * 4;
    const uint32_t data_offset = 14 + info_size + static_cast<uint32_t>(palette.size());
    // Zero-filled, so the row padding and each header field not set below, compression among them,
    // stay 0.
    Bytes file(data_offset + stride * height, 0);
    auto put32 = [&file](size_t at, uint32_t v) {
        // Lowest byte first whatever the host's byte order: 70 is stored as 46 00 00 00 in
        // hexadecimal.
        for (int i = 0; i < 4; i++) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, data_offset);
    put32(14, info_size);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    // The plane count, which is 1 in every BMP. It and the bit depth are 16-bit fields whose high
    // bytes keep the 0 from the fill.
    file[26] = 1;
    file[28] = static_cast<uint8_t>(bits);
    put32(34, static_cast<uint32_t>(stride * height));
    // A palette entry takes four bytes, so 16 bytes give 4 colours and an empty palette gives 0.
    put32(46, static_cast<uint32_t>(palette.size() / 4));
    std::copy(palette.begin(), palette.end(), file.begin() + 14 + info_size);
    // Rounds down, so a row must fill whole bytes; the depths of 8 and 24 used here do.
    const int row_bytes = width * bits / 8;
    // The top row goes last in the file: with two rows, row 0 lands at data_offset + stride and
    // row 1 at data_offset.
    for (int y = 0; y < height; y++)
        std::copy(rows_top_down.begin() + y * row_bytes, rows_top_down.begin() + (y + 1) * row_bytes,
                  file.begin() + data_offset + (height - 1 - y) * stride);
    return file;
}

static void bmp_seeds() {
    // BMP palette entries are stored blue, green, red, reserved, so {0, 0, 255, 0} is red.
    const Bytes palette = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // black, red, green, blue
    const Bytes indices = {1, 2, 3, 0, 3, 2, 1, 0, 0, 1, 2, 3};
    // The same picture each time; the longer headers only push the pixels back, from offset 70 to
    // 138 and 154.
    for (uint32_t info_size : {40u, 108u, 124u})
        seed("bmp", "indexed-" + std::to_string(info_size), bmp_of(4, 3, 8, indices, palette, info_size));
    Bytes colours;
    // 18 bytes: two rows of three 3-byte pixels, the largest value being 17 * 14 = 238.
    for (int i = 0; i < 3 * 3 * 2; i++) colours.push_back(static_cast<uint8_t>(i * 14));
    seed("bmp", "true-colour", bmp_of(3, 2, 24, colours, {}, 40));
}

// The rom_list harness's steps before the cache (fuzz_rom_list.cpp): the
// low four bits of each pick the keys.
enum BrowserStep : uint8_t {
    STEP_DOWN = 0, STEP_UP = 1, STEP_PAGE = 2, STEP_OPEN = 4, STEP_RESCAN = 5, STEP_DELETE = 6,
    STEP_DELETE_STICK = 7, STEP_REMEMBER = 8, STEP_START = 9, STEP_A = 11, STEP_DEFAULTS = 15,
};

static Bytes browser_input(const Bytes& steps, const Bytes& cache = {}) {
    Bytes input = {static_cast<uint8_t>(steps.size())};
    input.insert(input.end(), steps.begin(), steps.end());
    input.insert(input.end(), cache.begin(), cache.end());
    return input;
}

// The browser on the harness's ROM directory: scanned, then rescanned,
// remembered, entries deleted, folders opened up and down, a file opened in
// the option menu; and with the cache the browser writes for a directory of
// "..", a folder and the demo cartridge, once as scanned, once with the CRC a
// rescan fills in, once cut short.
static void rom_list_seeds() {
    seed("rom_list", "rescan-remember", browser_input({STEP_RESCAN, STEP_DOWN, STEP_REMEMBER}));
    seed("rom_list", "delete", browser_input({STEP_DOWN, STEP_DELETE, STEP_DELETE, STEP_PAGE, STEP_DELETE_STICK,
                                              STEP_RESCAN, STEP_DELETE}));
    seed("rom_list", "walk-up", browser_input({STEP_OPEN, STEP_DOWN, STEP_OPEN, STEP_OPEN, STEP_OPEN}));
    // Up to the folder that holds the start folder, where the harness must
    // not delete or rescan (fuzz_rom_list_stays_inside checks it).
    seed("rom_list", "walk-out", browser_input({STEP_OPEN, STEP_OPEN, STEP_DOWN, STEP_DOWN, STEP_DELETE, STEP_RESCAN,
                                                STEP_DOWN, STEP_DELETE_STICK, STEP_RESCAN}));
    seed("rom_list", "deep", browser_input({STEP_UP, STEP_OPEN, STEP_OPEN, STEP_OPEN}));
    seed("rom_list", "option-menu", browser_input({STEP_PAGE, STEP_OPEN, STEP_DOWN, STEP_A, STEP_OPEN,
                                                   STEP_DEFAULTS, STEP_START, STEP_UP, STEP_OPEN}));

    fs::create_directories("roms/games");
    fs::copy_file(fuzz_testrom("demo"), "roms/demo.sms", fs::copy_options::overwrite_existing);
    RomList list{};
    if (!rom_list_scan("roms", &list)) fuzz_harness_fault("cannot list the ROM directory");
    Bytes cache(list.count * ROM_LIST_ENTRY_BYTES);
    rom_list_encode(list, cache.data());
    seed("rom_list", "scanned", browser_input({STEP_DOWN, STEP_PAGE, STEP_OPEN}, cache));
    for (int i = 0; i < list.count; i++)
        if (list.entries[i].kind == ROM_ENTRY_FILE) list.entries[i].crc = file_crc32("roms/demo.sms");
    rom_list_encode(list, cache.data());
    seed("rom_list", "rescanned", browser_input({STEP_DOWN, STEP_OPEN, STEP_UP, STEP_OPEN, STEP_DELETE}, cache));
    cache.resize(ROM_LIST_ENTRY_BYTES + 10);
    seed("rom_list", "cut", browser_input({STEP_DOWN, STEP_DOWN, STEP_OPEN}, cache));
    rom_list_release(&list);
    fs::remove_all("roms");
}

// A joystick of 12 buttons and 2 axes named "Test Pad": the states it reports
// when opened, a press, a move, and an event split over two reads.
static void joystick_seeds() {
    // Lays out the eight bytes of the kernel's js_event, little-endian: time, value, type, number.
    // A value of -32767 is 0x8001 and goes out as 01 80.
    auto event = [](Bytes* out, uint32_t ms, int16_t value, uint8_t type, uint8_t number) {
        const uint8_t bytes[8] = {uint8_t(ms),        uint8_t(ms >> 8),        uint8_t(ms >> 16), uint8_t(ms >> 24),
                                  uint8_t(value & 255), uint8_t(uint16_t(value) >> 8), type, number};
        out->insert(out->end(), bytes, bytes + 8);
    };
    // Puts a one-byte length before the data of a read, so a read can hold at most 255 bytes; the
    // largest here is 14 events, 112 bytes.
    auto read = [](Bytes* out, const Bytes& bytes) {
        out->push_back(static_cast<uint8_t>(bytes.size()));
        out->insert(out->end(), bytes.begin(), bytes.end());
    };
    const std::string name = "Test Pad";
    // The sixth byte is the length of the name that follows, 8 for "Test Pad".
    Bytes input = {12, 2, 0, 1, 9, static_cast<uint8_t>(name.size())};
    input.insert(input.end(), name.begin(), name.end());
    Bytes initial, press, move, split;
    // The Linux driver reports every button and axis once on opening, marked JS_EVENT_INIT. The
    // loop bounds match the 12 and 2 that open the input.
    for (uint8_t n = 0; n < 12; n++) event(&initial, 0, 0, JS_EVENT_BUTTON | JS_EVENT_INIT, n);
    for (uint8_t n = 0; n < 2; n++) event(&initial, 0, 0, JS_EVENT_AXIS | JS_EVENT_INIT, n);
    event(&press, 20, 1, JS_EVENT_BUTTON, 0);
    event(&move, 40, -32767, JS_EVENT_AXIS, 0);
    event(&split, 60, 32767, JS_EVENT_AXIS, 1);
    event(&split, 80, 1, JS_EVENT_BUTTON, 9);
    read(&input, initial);
    read(&input, press);
    read(&input, move);
    // Five bytes hold the time and the low half of the value; the next read brings the other three
    // and a whole second event, 11 bytes in all.
    read(&input, Bytes(split.begin(), split.begin() + 5));
    read(&input, Bytes(split.begin() + 5, split.end()));
    seed("joystick", "test-pad", input);
}

// Options as README.md gives them, one a line.
static void option_seeds() {
    seed_text("options", "sound-and-screen", "--sndrate\n44100\n--fullscreen");
    seed_text("options", "japanese-fm", "--jp\n--fm\n1\n--codies");
    seed_text("options", "speed-tweak-fm-b", "--speed\n200\n--tweak\n--fm\n2");
    // Option names in mixed case, and a last option with no value after it.
    seed_text("options", "case-and-last", "--SndRate\n22050\n--Speed");
}

// "tolvern.cfg" as the browser writes it (the ROM directory's path, no line
// end) and as a person might: lines, spaces, a path too long, names of what
// the harness's start folder holds that is no folder.
static void tolvern_cfg_seeds() {
    seed_text("tolvern_cfg", "written", "/tmp/roms/games");
    seed_text("tolvern_cfg", "relative-lines", "roms/games\nsecond line\n");
    seed_text("tolvern_cfg", "spaces", "  \t linked  games\r\n");
    seed_text("tolvern_cfg", "long-folder", std::string(200, 'd'));
    seed_text("tolvern_cfg", "too-long", "roms/" + std::string(5000, 'x'));
    seed_text("tolvern_cfg", "not-folders", "fifo\n");
    seed_text("tolvern_cfg", "device", "device");
    seed_text("tolvern_cfg", "deep", "deep");
    seed_text("tolvern_cfg", "missing", "no such folder");
}

// Scripts as host/README.md gives them.
static void host_seeds() {
    seed_text("host_script", "readme",
              "joystick 0 12 2 Test Pad    # fake /dev/input/js0\n"
              "0 START\n"
              "500\n"
              "800 B RIGHT\n"
              "1000 snapshot title.png\n"
              "1200 js0 button 3 1\n"
              "1300 js0 axis 0 -32767\n"
              "9000 close\n");
    seed_text("host_script", "buttons",
              "0 UP\n16 DOWNLEFT\n33 a b x y l r\n50 SELECT VOLUP VOLDOWN CLICK\n66 UPRIGHT DOWNRIGHT UPLEFT\n");
    seed_text("host_env", "all",
              "TOLVERN_HOST=headless\nTOLVERN_HOST_SPEED=2.5\nTOLVERN_HOST_INPUT=script.txt\n"
              "TOLVERN_HOST_SNAPSHOT=out\nTOLVERN_HOST_WAV=out/sound.wav\nTOLVERN_HOST_BATTERY=700\n"
              "TOLVERN_HOST_TIMEOUT_MS=60000\nTOLVERN_HOST_VERBOSE=1\n");
    seed_text("host_env", "window", "DISPLAY=:0\nTOLVERN_HOST=window\nTOLVERN_HOST_SPEED=0\n");
    seed_text("host_env", "refused", "TOLVERN_HOST_BATTERY=1e9\n");
    for (const char* refused : {"TOLVERN_HOST=tv", "TOLVERN_HOST_SPEED=-1", "TOLVERN_HOST_TIMEOUT_MS=0.5",
                                "TOLVERN_HOST_VERBOSE=yes"}) {
        std::string name = refused;
        name = "refused-" + name.substr(0, name.find('='));
        seed_text("host_env", name, std::string(refused) + "\n");
    }
}

// The files as the program saves them, whole: a state of each demo game, and
// the mapper cartridge's battery RAM; and the tests' cartridges, whole.
static void whole_seeds() {
    for (int game = 0; game < FUZZ_DEMO_GAMES; game++) {
        if (!fuzz_start_demo(game)) fuzz_harness_fault("the demo cartridge does not load");
        fuzz_machine_frames(FUZZ_DEMO_START_FRAMES);
        save_slot = 0;
        if (!state_save_slot()) fuzz_harness_fault("cannot save a state");
        seed("state", "whole-" + std::to_string(game), read_all("saves/demo.st0"));
        machine_shutdown();
    }
    if (!headless_start(fuzz_testrom("mapper").c_str())) fuzz_harness_fault("the mapper cartridge does not load");
    fuzz_machine_frames(FUZZ_DEMO_START_FRAMES);
    machine_power_off();
    machine_shutdown();
    seed("battery", "whole", read_all("saves/mapper.sram"));
    whole_cartridge_seeds();
}

int main(int argc, char** argv) {
    const bool whole = argc == 3 && std::strcmp(argv[1], "--whole") == 0;
    if (argc != 2 && !whole) {
        std::fprintf(stderr, "usage: make_seeds [--whole] CORPUS_FOLDER\n");
        return 2;
    }
    corpus = fs::absolute(argv[argc - 1]);
    fuzz_enter_start_folder();
    if (whole) {
        whole_seeds();
        return 0;
    }
    for (const auto& folder : fs::directory_iterator(corpus))
        for (const auto& file : fs::directory_iterator(folder.path()))
            if (file.path().filename().string().rfind("seed-", 0) == 0) fs::remove(file.path());
    cartridge_seeds();
    zip_seeds();
    state_seeds();
    battery_seeds();
    settings_seeds();
    png_seeds();
    bmp_seeds();
    rom_list_seeds();
    joystick_seeds();
    option_seeds();
    tolvern_cfg_seeds();
    host_seeds();
    return 0;
}
