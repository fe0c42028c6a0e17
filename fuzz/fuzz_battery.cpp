// Battery RAM files as every reset of the machine reads them (sram_file from
// machine_reset), with the cartridge that maps its RAM running a few frames
// on them and writing them back at power-off. Input: the battery file.
#include "fuzz/fuzz_machine.h"
#include "fuzz/fuzz_support.h"
#include "machine/machine.h"
#include "tests/tools/headless_machine.h"

constexpr int FRAMES = 3;
constexpr char BATTERY_FILE[] = "saves/mapper.sram";

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_start_folder();
    if (!headless_start(fuzz_testrom("mapper").c_str())) fuzz_harness_fault("the mapper cartridge does not load");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz_write_file(BATTERY_FILE, data, size)) return 0;
    machine_power_on();
    fuzz_machine_frames(FRAMES);
    machine_power_off();
    return 0;
}
