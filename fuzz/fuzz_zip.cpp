// Zip archives as rom_load reads them (the image is the first member), then
// played for a few frames. Input: the archive.
#include "fuzz/fuzz_machine.h"
#include "fuzz/fuzz_support.h"
#include "tests/tools/headless_machine.h"

constexpr int FRAMES = 3;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_start_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = "game.zip";
    if (!fuzz_write_file(path, data, size)) return 0;
    if (headless_start(path)) {
        fuzz_machine_frames(FRAMES);
        fuzz_machine_end();
    }
    fuzz_remove_file(path);
    return 0;
}
