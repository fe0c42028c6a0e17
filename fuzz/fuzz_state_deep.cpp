// Save states that pass every check of the state loader, so that hostile
// contents reach the running machine: the input is laid over a state the
// demo cartridge saved, the checked fields are then brought into range, and
// the state is loaded through state_load_slot and played for a few frames.
//
// Input: one byte that chooses the running game and its state (bits 0-1: the
// demo as a Master System, as a Game Gear, with FM core A, with FM core B),
// then the bytes laid over the state's fields (fuzz/state_overlay.h): the
// VDP's registers and counters, the machine's, the bank registers, the CPU,
// FM and PSG blocks, then VRAM, work RAM and cartridge RAM.
#include <bit>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/state_overlay.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/state.h"
#include "machine/vdp.h"
#include "sound/psg.h"

// The blocks of a state file are the records' own layouts, little-endian.
static_assert(std::endian::native == std::endian::little);

constexpr int FRAMES = 3;

static std::vector<uint8_t> base_states[FUZZ_DEMO_GAMES];
static int running_game = -1;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_start_folder();
    for (int game = 0; game < FUZZ_DEMO_GAMES; game++) {
        if (!fuzz_start_demo(game)) fuzz_harness_fault("the demo cartridge does not load");
        fuzz_machine_frames(FUZZ_DEMO_START_FRAMES);
        base_states[game].resize(STATE_FILE_BYTES);
        state_encode(base_states[game].data());
    }
    running_game = FUZZ_DEMO_GAMES - 1;
    return 0;
}

template <class Record> static void edit_block(uint8_t* at, void (*edit)(Record&)) {
    Record record;
    std::memcpy(&record, at, sizeof record);
    edit(record);
    std::memcpy(at, &record, sizeof record);
}

static void vdp_into_range(VdpState& v) {
    v.address &= 0x3FFF;
    v.access_code &= 3;
    v.line = int32_t(uint32_t(v.line) % 314);
    v.line_counter = int32_t(uint32_t(v.line_counter) % 256);
    const VdpMode mode = vdp_mode_of(v.regs);
    v.height = mode.height;
    v.height_mode = mode.height_mode;
    v.display_mode = mode.display_mode;
    v.name_table_base = mode.name_table_base;
    v.sprite_table_base = (v.regs[5] << 7) & 0x3F00;
}

static void machine_into_range(MachineState& m) {
    static constexpr uint8_t consoles[] = {CONSOLE_SMS, CONSOLE_SMS_JP, CONSOLE_GG};
    m.console = consoles[m.console % 3];
    m.territory &= 1;
    m.display &= 1;
    m.fm_setting %= 3;
}

static void psg_into_range(PsgChip& p) {
    static constexpr uint16_t noise_periods[] = {16, 32, 64, 128};
    p.volume_table &= 1;
    p.latched_register &= 7;
    if (!(p.clock_frac >= 0.0f && p.clock_frac < 1.0f)) p.clock_frac = 0.0f;
    for (int j = 0; j < 3; j++) {
        p.regs[2 * j] = uint16_t(p.regs[2 * j] % 1023 + 1);
        p.counters[j] &= 0x7FFF;
        if (p.intermediate_pos[j] != PSG_NO_EDGE) p.intermediate_pos[j] %= 65537;
    }
    for (int r = 1; r < 8; r += 2) p.regs[r] &= 15;
    p.regs[6] &= 15;
    p.noise_period = noise_periods[p.noise_period & 3];
    for (int8_t& sign : p.polarity) sign = sign < 0 ? -1 : 1;
}

// The CPU block holds 13 register pairs in 32-bit slots whose upper halves
// are 0, and the interrupt mode at byte 57.
static void cpu_into_range(uint8_t* block) {
    for (int pair = 0; pair < 13; pair++) block[4 * pair + 2] = block[4 * pair + 3] = 0;
    block[57] %= 3;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int game = data[0] % FUZZ_DEMO_GAMES;
    std::vector<uint8_t> state = base_states[game];
    const uint8_t* from = data + 1;
    size_t left = size - 1;
    for (const StateRegion& region : state_overlay_order) {
        const size_t n = left < region.size ? left : region.size;
        std::memcpy(state.data() + region.offset, from, n);
        from += n;
        left -= n;
    }
    edit_block<VdpState>(state.data() + STATE_OFFSET_VDP, vdp_into_range);
    edit_block<MachineState>(state.data() + STATE_OFFSET_MACHINE, machine_into_range);
    edit_block<PsgChip>(state.data() + STATE_OFFSET_PSG, psg_into_range);
    cpu_into_range(state.data() + STATE_OFFSET_CPU);

    if (running_game != game) {
        if (!fuzz_start_demo(game)) fuzz_harness_fault("the demo cartridge does not load");
        running_game = game;
    }
    if (!fuzz_write_file("saves/demo.st0", state.data(), state.size())) return 0;
    save_slot = 0;
    if (!state_load_slot()) fuzz_harness_fault("a state brought into range was refused: a check is not mirrored here");
    fuzz_machine_frames(FRAMES);
    return 0;
}
