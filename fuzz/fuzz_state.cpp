// Save states as the load hotkey reads them (state_load_slot: the current
// slot's file of the running game), then played for a few frames when they
// load. Input: the state file, exactly as found on disk.
#include "fuzz/fuzz_machine.h"
#include "fuzz/fuzz_support.h"
#include "machine/state.h"

constexpr int FRAMES = 3;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_start_folder();
    if (!fuzz_start_demo(0)) fuzz_harness_fault("the demo cartridge does not load");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz_write_file("saves/demo.st0", data, size)) return 0;
    save_slot = 0;
    if (state_load_slot()) fuzz_machine_frames(FRAMES);
    return 0;
}
