// Save states as the load hotkey reads them (state_load_slot: the current
// slot's file of the running game), then played for a few frames when they
// load. A state that loads is then saved, that save loaded and saved again:
// the loader takes what the machine writes, and the two saves are one file.
// Input: the state file, exactly as found on disk.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_machine.h"
#include "fuzz/fuzz_support.h"
#include "machine/state.h"

constexpr int FRAMES = 3;

static uint8_t saves[2][STATE_FILE_BYTES];

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_start_folder();
    if (!fuzz_start_demo(0)) fuzz_harness_fault("the demo cartridge does not load");
    return 0;
}

static void save_load_save() {
    state_encode(saves[0]);
    if (!state_decode(saves[0], sizeof saves[0])) {
        std::fprintf(stderr, "a state the machine saved is refused by its loader\n");
        std::abort();
    }
    state_encode(saves[1]);
    for (size_t at = 0; at < STATE_FILE_BYTES; at++) {
        if (saves[0][at] == saves[1][at]) continue;
        std::fprintf(stderr, "a state saved, loaded and saved again differs first at byte %zu\n", at);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz_write_file("saves/demo.st0", data, size)) return 0;
    save_slot = 0;
    if (!state_load_slot()) return 0;
    fuzz_machine_frames(FRAMES);
    save_load_save();
    return 0;
}
