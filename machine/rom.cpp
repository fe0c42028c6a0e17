/*
 * Turns a file into the running cartridge and derives the settings that depend on which game it
 * is. rom_load drops the old image, reads and trims the new one into locals, and fills `cart` only
 * after the size check. The CRC of the trimmed image then selects the database entry and the
 * quirks, so it must be computed before either lookup. file_crc32 stands apart: it leaves `cart`
 * alone and sums the file as stored.
 */
#include "machine/rom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <zlib.h>

#include "frontend/osd.h"
#include "frontend/settings.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/quirk.h"
#include "machine/rom_file.h"
#include "machine/romdb.h"

char rom_path[ROM_PATH_BYTES];
char rom_path_copy[ROM_PATH_COPY_BYTES];
char cart_name[CART_NAME_BYTES];

static uint8_t* rom_read_plain(const char* path, uint32_t* size_out) {
    uint64_t size;
    int fd = rom_file_open(path, &size);
    if (fd < 0) return nullptr;
    uint8_t* buffer = nullptr;
    // The 64-bit size is checked before anything is allocated or narrowed to 32 bits.
    if (size >= ROM_MIN_BYTES && size <= ROM_MAX_FILE_BYTES) {
        buffer = static_cast<uint8_t*>(std::malloc(size_t(size)));
        if (buffer && !rom_file_read_exact(fd, buffer, size_t(size))) {
            std::free(buffer);
            buffer = nullptr;
        }
    }
    close(fd);
    *size_out = uint32_t(size);
    return buffer;
}

static uint32_t image_crc32(const uint8_t* data, size_t size) {
    return uint32_t(crc32(0L, data, uInt(size)));
}

// The file name without directory and without its last extension.
static void name_from_path(const char* path, char* out, size_t out_size) {
    const char* slash = std::strrchr(path, '/');
    const char* start = slash ? slash + 1 : path;
    const char* dot = std::strrchr(start, '.');
    size_t length = dot ? size_t(dot - start) : std::strlen(start);
    std::snprintf(out, out_size, "%.*s", int(length), start);
}

static int console_from_name(const char* name) {
    // Only the last extension counts, in either case: "a.GG" is a Game Gear name, "a.gg.sms" is
    // not.
    const char* dot = std::strrchr(name, '.');
    return dot && strcasecmp(dot, ".gg") == 0 ? CONSOLE_GG : CONSOLE_SMS;
}

static void forget_image() {
    std::free(cart.rom);
    cart.rom = nullptr;
    cart.rom_size = 0;
    cart.page_count = 0;
}

int rom_load(const char* path) {
    forget_image();
    // Everything is read and checked into locals first; the records change
    // only once the image is known to be good.
    char loaded_name[ROM_PATH_COPY_BYTES];
    if (std::snprintf(loaded_name, sizeof loaded_name, "%s", path) >= int(sizeof loaded_name)) return 0;

    uint8_t* image = nullptr;
    uint32_t size = 0;
    if (rom_file_is_zip(path)) {
        char member[ROM_ZIP_NAME_BYTES];
        int member_size = 0;
        image = rom_load_from_zip(path, member, &member_size);
        if (!image) return 0;
        size = uint32_t(member_size);
        std::snprintf(loaded_name, sizeof loaded_name, "%s", member);
    } else {
        image = rom_read_plain(path, &size);
        if (!image) return 0;
    }
    // A file of 262656 bytes has bit 9 set and becomes 262144. The subtraction cannot wrap, since
    // a size with that bit set is at least 512.
    if (size & ROM_HEADER_BYTES) {
        // A copier header is assumed whenever bit 9 of the size is set.
        size -= ROM_HEADER_BYTES;
        std::memmove(image, image + ROM_HEADER_BYTES, size);
    }
    // The readers leave room for a header, so a headerless 0x400000 bytes gets this far, as does a
    // tiny zip member.
    if (size < ROM_MIN_BYTES || size > ROM_MAX_BYTES) {
        std::free(image);
        return 0;
    }

    std::memcpy(rom_path_copy, loaded_name, sizeof rom_path_copy);
    cart.rom = image;
    cart.rom_size = size;
    // Counts whole 16 KB pages, at most 255 after the size check; 40000 bytes give 2.
    cart.page_count = uint8_t(size >> 14);
    cart.crc = image_crc32(image, size);

    int entry = romdb_find(cart.crc);
    const char* title = romdb_title(entry);
    if (entry >= 0 && title[0] != '\0') {
        std::snprintf(cart_name, sizeof cart_name, "%s", title);
    } else {
        name_from_path(rom_path_copy, cart_name, sizeof cart_name);
    }

    // Defaults come first, so that a game without a quirk does not inherit the previous game's
    // values.
    machine.display = DISPLAY_NTSC;
    machine.territory = TERRITORY_EXPORT;
    cart.mapper = MAPPER_SEGA;
    // A null title ends the table. The loop runs on after a match, so the last of several entries
    // with the same CRC wins.
    for (const RomQuirk* quirk = rom_quirk_table; quirk->title; quirk++) {
        if (quirk->crc != cart.crc) continue;
        machine.display = uint8_t(quirk->display);
        machine.territory = uint8_t(quirk->territory);
        cart.mapper = quirk->mapper;
    }

    machine.console = uint8_t(console_from_name(rom_path_copy));
    // The guard matters: for an index of -1 romdb_fm returns 0, which would switch FM off for
    // every unlisted game.
    if (entry >= 0) {
        if (romdb_sms_mode(entry)) {
            osd_message_set(OSD_SMS_MODE);
            machine.console = CONSOLE_SMS;
        }
        // A game the database knows to have no FM sound never gets the chip.
        if (!romdb_fm(entry)) settings.fm_chip = FM_OFF;
    }
    io_set_device(0, 1);
    io_set_device(1, 1);
    return 1;
}

uint32_t file_crc32(const char* path) {
    if (rom_file_is_zip(path)) return rom_zip_member_crc(path);
    uint64_t size;
    int fd = rom_file_open(path, &size);
    if (fd < 0) return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    uint8_t chunk[16384];
    bool ok = true;
    // Summing in chunks of up to 16 KB avoids holding the file in memory; a failed read ends the
    // loop and yields 0.
    for (uint64_t left = size; left > 0 && ok;) {
        size_t piece = left < sizeof chunk ? size_t(left) : sizeof chunk;
        ok = rom_file_read_exact(fd, chunk, piece);
        if (ok) crc = crc32(crc, chunk, uInt(piece));
        left -= piece;
    }
    close(fd);
    return ok ? uint32_t(crc) : 0;
}
