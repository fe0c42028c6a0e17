// Cartridge images as rom_load reads them, then played for a few frames
// under each mapper.
//
// Input: five bytes of choices, then the image's bytes.
//   byte 0  bits 0-2  the mapper: 0 as the loader chose it, 1 to 4
//                     MAPPER_NONE to MAPPER_KOREAN forced after loading (as
//                     the Codemasters option forces its mapper), 5 to 7 as 1
//                     to 3
//           bit 3     named ".gg" (a Game Gear) instead of ".sms"
//           bit 4     a 512-byte copier header before the image
//           bits 5-6  the FM chip: off, core A, core B (3 is off)
//           bit 7     a PAL display
//   byte 1  the image's length in 16 KB pages, the bytes given laid at its
//           start and the rest zeros (so that a short input is a whole
//           image of up to 4 MB); 0: the file is the bytes as given, of
//           whatever length (bit 4 and byte 2's bit 0 are then not used)
//   byte 2  bit 0     one page more than byte 1 gives (256 pages, 4 MB, is
//                     one byte over the limit)
//           bit 1     the image's last four bytes made such that its CRC-32
//                     is that of a known title (bytes 3-4 choose which, of
//                     the title database and then the per-game corrections)
//   bytes 3-4  that title, little-endian, modulo the number of titles
#include <algorithm>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "fuzz/fuzz_support.h"
#include "machine/quirk.h"
#include "machine/rom.h"
#include "machine/romdb.h"
#include "tests/tools/headless_machine.h"

constexpr int FRAMES = 3;
constexpr size_t PAGE = 16384;
constexpr size_t CHOICE_BYTES = 5;

static std::vector<uint32_t> known_crcs;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_start_folder();
    for (int i = 0; i < rom_db_count; i++) known_crcs.push_back(rom_db[i].crc);
    for (const RomQuirk* quirk = rom_quirk_table; quirk->title; quirk++) known_crcs.push_back(quirk->crc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < CHOICE_BYTES) return 0;
    const uint8_t choices = data[0];
    const size_t pages = data[1] + (data[1] != 0 && (data[2] & 1) ? 1 : 0);
    const bool known_title = data[2] & 2;
    const size_t title = size_t(data[3] | data[4] << 8) % known_crcs.size();
    const uint8_t* bytes = data + CHOICE_BYTES;
    const size_t given = size - CHOICE_BYTES;

    const size_t header = pages != 0 && (choices & 0x10) ? ROM_HEADER_BYTES : 0;
    const size_t length = pages != 0 ? header + pages * PAGE : given;
    std::vector<uint8_t> file(length, 0);
    std::copy(bytes, bytes + std::min(given, length), file.begin());
    // The loader takes a header to be there whenever bit 9 of the size is set.
    const size_t image_start = length & ROM_HEADER_BYTES ? ROM_HEADER_BYTES : 0;
    if (known_title && length >= image_start + 4)
        fuzz_force_crc32(file.data() + image_start, length - image_start, known_crcs[title]);
    const char* path = choices & 0x08 ? "image.gg" : "image.sms";
    if (!fuzz_write_file(path, file.data(), file.size())) return 0;

    HeadlessGame game;
    const int mapper = choices & 0x07;
    game.mapper = mapper == 0 ? -1 : (mapper - 1) % 4;
    game.fm_chip = (choices >> 5 & 3) % 3;
    game.pal = choices >> 7;
    if (headless_start(path, game)) {
        fuzz_machine_frames(FRAMES);
        fuzz_machine_end();
    }
    fuzz_remove_file(path);
    return 0;
}
