// Cartridge images as rom_load reads them, then played for a few frames
// under each mapper.
//
// Input: one byte of choices, then the image.
//   bits 0-2  the mapper: 0 as the loader chose it, 1 to 4 MAPPER_NONE to
//             MAPPER_KOREAN forced after loading (as the Codemasters option
//             forces its mapper), 5 to 7 as 1 to 3
//   bit 3     named ".gg" (a Game Gear) instead of ".sms"
//   bit 4     the file is the image padded with zeros to whole 16 KB pages,
//             so that a short input is still a loadable image
//   bits 5-6  the FM chip: off, core A, core B (3 is off)
//   bit 7     a PAL display
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "fuzz/fuzz_support.h"
#include "machine/rom.h"
#include "tests/tools/headless_machine.h"

constexpr int FRAMES = 3;
constexpr size_t PAGE = 16384;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_start_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size - 1 > ROM_MAX_FILE_BYTES) return 0;
    const uint8_t choices = data[0];
    const char* path = choices & 0x08 ? "image.gg" : "image.sms";
    std::vector<uint8_t> file(data + 1, data + size);
    if (choices & 0x10) file.resize(file.empty() ? PAGE : (file.size() + PAGE - 1) / PAGE * PAGE, 0);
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
