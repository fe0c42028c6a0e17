#include "machine/state.h"

#include "machine/file_io.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/rom.h"
#include "machine/vdp.h"
#include "machine/video.h"
#include "sound/fm.h"
#include "sound/psg.h"
#include "z80/z80.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int save_slot;

namespace {

constexpr char STATE_MAGIC[4] = {'S', 'S', 'T', '\0'};
constexpr size_t FM_BLOCK_BYTES = sizeof(FmRegisterFile);
constexpr size_t PSG_BLOCK_BYTES = sizeof(PsgChip);
constexpr int SLOT_COUNT = 10;
constexpr int NAME_BYTES = 256;

static_assert(STATE_OFFSET_MACHINE == STATE_OFFSET_VDP + sizeof(VdpState));
static_assert(STATE_OFFSET_BANKS == STATE_OFFSET_MACHINE + sizeof(MachineState));
static_assert(STATE_OFFSET_CPU == STATE_OFFSET_SAVE_RAM + CART_SAVE_RAM_BYTES);
static_assert(STATE_OFFSET_FM == STATE_OFFSET_CPU + Z80_STORED_BLOCK_SIZE);
static_assert(STATE_OFFSET_PSG == STATE_OFFSET_FM + FM_BLOCK_BYTES);
static_assert(STATE_FILE_BYTES == STATE_OFFSET_PSG + PSG_BLOCK_BYTES);

// Sequential little-endian fields of a file image. The writer and the reader
// take the same calls, so each record's layout is written down once below.
struct Writer {
    uint8_t* at;
    void u8(uint8_t v) { *at++ = v; }
    void i8(int8_t v) { u8(uint8_t(v)); }
    void u16(uint16_t v) { le_put16(at, v), at += 2; }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void i32(int32_t v) { le_put32(at, uint32_t(v)), at += 4; }
    void f32(float v) { le_put_float(at, v), at += 4; }
    void bytes(const void* p, size_t n) { std::memcpy(at, p, n), at += n; }
    void pad(size_t n) { std::memset(at, 0, n), at += n; }  // padding is 0 in files
};

struct Reader {
    const uint8_t* at;
    void u8(uint8_t& v) { v = *at++; }
    void i8(int8_t& v) { v = int8_t(*at++); }
    void u16(uint16_t& v) { v = le_get16(at), at += 2; }
    void i16(int16_t& v) { v = int16_t(le_get16(at)), at += 2; }
    void i32(int32_t& v) { v = int32_t(le_get32(at)), at += 4; }
    void f32(float& v) { v = le_get_float(at), at += 4; }
    void bytes(void* p, size_t n) { std::memcpy(p, at, n), at += n; }
    void pad(size_t n) { at += n; }
};

// VdpState, 16516 bytes.
template <class Io, class Vdp> void vdp_fields(Io& io, Vdp& v) {
    io.bytes(v.vram, sizeof v.vram);
    io.bytes(v.cram, sizeof v.cram);
    io.bytes(v.regs, sizeof v.regs);
    io.u8(v.status);
    io.u8(v.first_byte);
    io.u8(v.second_byte_pending);
    io.u8(v.read_buffer);
    io.u8(v.access_code);
    io.pad(1);
    io.u16(v.address);
    for (auto& base : v.legacy_bases) io.i32(base);
    io.i32(v.name_table_base);
    io.i32(v.sprite_table_base);
    io.i32(v.line);
    io.i32(v.line_counter);
    io.u8(v.height);
    io.u8(v.height_mode);
    io.u8(v.display_mode);
    io.u8(v.frame_irq_pending);
    io.u8(v.line_irq_pending);
    io.pad(1);
    io.u16(v.cram_word_latch);
}

// MachineState, 8220 bytes.
template <class Io, class Machine> void machine_fields(Io& io, Machine& m) {
    io.bytes(m.work_ram, sizeof m.work_ram);
    io.u8(m.paused);
    io.u8(m.save_ram_used);
    io.u8(m.territory);
    io.u8(m.console);
    io.u8(m.display);
    io.u8(m.fm_detect);
    io.u8(m.fm_setting);
    io.u8(m.mem_control);
    io.u8(m.io_control);
    io.pad(sizeof m.reserved);
    io.u8(m.ext_data);
    io.u8(m.ext_direction);
    io.u8(m.serial_tx);
    io.u8(m.serial_rx);
    io.u8(m.serial_control);
    io.pad(sizeof m.padding);
    for (auto& device : m.device) io.i32(device);
}

// PsgChip, 92 bytes.
template <class Io, class Psg> void psg_fields(Io& io, Psg& p) {
    io.i32(p.channel_mask);
    io.i32(p.noise_boost);
    io.i32(p.volume_table);
    io.f32(p.clock_frac);
    io.f32(p.clocks_per_sample);
    io.i32(p.stereo);
    io.i32(p.clocks_this_sample);
    io.i32(p.noise_feedback);
    for (auto& reg : p.regs) io.u16(reg);
    io.i32(p.latched_register);
    io.u16(p.noise_shift);
    io.u16(p.noise_period);
    for (auto& counter : p.counters) io.i16(counter);
    for (auto& sign : p.polarity) io.i8(sign);
    for (auto& out : p.output) io.i16(out);
    for (auto& pos : p.intermediate_pos) io.i32(pos);
}

// Everything of a state file, decoded but not yet in force.
struct StateImage {
    VdpState vdp;
    MachineState machine;
    uint8_t bank_regs[4];
    uint8_t save_ram[CART_SAVE_RAM_BYTES];
    const uint8_t* cpu;  // the stored register block, read by the CPU core itself
    uint8_t fm[FM_BLOCK_BYTES];
    PsgChip psg;
};

// The mode fields follow from registers 0 to 2 and 5 whenever the VDP changes
// them; a file where they do not is not one this system wrote.
bool vdp_mode_consistent(const VdpState& loaded) {
    VdpMode mode = vdp_mode_of(loaded.regs);
    return mode.height == loaded.height && mode.height_mode == loaded.height_mode &&
           mode.name_table_base == loaded.name_table_base &&
           mode.display_mode == loaded.display_mode &&
           loaded.sprite_table_base == ((loaded.regs[5] << 7) & 0x3F00);
}

bool vdp_valid(const VdpState& v) {
    return v.address <= 0x3FFF && v.access_code <= 3 && v.line >= 0 && v.line <= 313 &&
           v.line_counter >= 0 && v.line_counter <= 255 && vdp_mode_consistent(v);
}

bool machine_valid(const MachineState& m) {
    bool console_known =
        m.console == CONSOLE_SMS || m.console == CONSOLE_SMS_JP || m.console == CONSOLE_GG;
    return console_known && m.territory <= TERRITORY_EXPORT && m.display <= DISPLAY_PAL &&
           m.fm_setting <= FM_CORE_B;
}

// Register pairs are 16-bit values in 32-bit slots; the upper halves are 0.
bool cpu_valid(const uint8_t* block) {
    constexpr int PAIR_COUNT = 13;
    for (int i = 0; i < PAIR_COUNT; i++)
        if (block[4 * i + 2] != 0 || block[4 * i + 3] != 0) return false;
    constexpr int INTERRUPT_MODE_OFFSET = 57;
    return block[INTERRUPT_MODE_OFFSET] <= 2;
}

bool decode_image(const uint8_t* bytes, size_t size, StateImage& image) {
    if (size != STATE_FILE_BYTES) return false;
    if (std::memcmp(bytes, STATE_MAGIC, sizeof STATE_MAGIC) != 0) return false;
    if (le_get16(bytes + STATE_OFFSET_VERSION) != STATE_VERSION) return false;
    Reader r{bytes + STATE_OFFSET_VDP};
    image.vdp = VdpState{};  // padding the reader skips stays 0
    image.machine = MachineState{};
    vdp_fields(r, image.vdp);
    machine_fields(r, image.machine);
    r.bytes(image.bank_regs, sizeof image.bank_regs);
    r.bytes(image.save_ram, sizeof image.save_ram);
    image.cpu = r.at;
    r.at += Z80_STORED_BLOCK_SIZE;
    r.bytes(image.fm, sizeof image.fm);
    psg_fields(r, image.psg);
    return vdp_valid(image.vdp) && machine_valid(image.machine) && cpu_valid(image.cpu) &&
           psg_context_valid(&image.psg);
}

// Restores the machine in place. The port handlers, the pull-up, the audio
// set-up, the cycle budgets and the active area stay as this game started
// them; so do the display, console and FM setting they were chosen for.
void commit_image(const StateImage& image) {
    const uint8_t display = machine.display;
    const uint8_t console = machine.console;
    const uint8_t fm_setting = machine.fm_setting;
    machine_reset();

    vdp = image.vdp;
    machine = image.machine;
    machine.display = display;
    machine.console = console;
    machine.fm_setting = fm_setting;
    vdp_update_mode();  // the viewport follows the loaded height
    std::memcpy(cart.bank_regs, image.bank_regs, sizeof cart.bank_regs);
    std::memcpy(cart.save_ram, image.save_ram, sizeof cart.save_ram);
    z80_read_stored_block(image.cpu);
    fm_regs_restore(image.fm);
    psg_restore(0, &image.psg);

    mem_select_write_handler();
    mem_build_default_map();
    for (int reg = 3; reg >= 0; reg--) bank_register_write(reg, image.bank_regs[reg]);
    io_control_write(machine.io_control);

    // VRAM came in without passing the data port: rebuild every tile.
    for (int tile = 0; tile < VIDEO_TILE_COUNT; tile++) {
        tile_dirty_list[tile] = uint16_t(tile);
        tile_dirty_rows[tile] = 0xFF;
    }
    tile_dirty_count = VIDEO_TILE_COUNT;
    for (int entry = 0; entry < 32; entry++) video_update_palette_entry(entry);
}

// "saves/<stem><suffix>" for the running game; false when the stem is too long.
bool save_file_name(char (&name)[NAME_BYTES], const char* suffix) {
    if (strnlen(cart_name, sizeof cart_name) > STATE_STEM_MAX) return false;
    int length = std::snprintf(name, sizeof name, "saves/%s%s", cart_name, suffix);
    return length > 0 && size_t(length) < sizeof name;
}

bool slot_file_name(char (&name)[NAME_BYTES]) {
    if (save_slot < 0 || save_slot >= SLOT_COUNT) return false;
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".st%d", save_slot);
    return save_file_name(name, suffix);
}

uint8_t state_buffer[STATE_FILE_BYTES];

}  // namespace

void state_encode(uint8_t* out) {
    Writer w{out};
    w.bytes(STATE_MAGIC, sizeof STATE_MAGIC);
    w.u16(STATE_VERSION);
    vdp_fields(w, vdp);
    machine_fields(w, machine);
    w.bytes(cart.bank_regs, sizeof cart.bank_regs);
    w.bytes(cart.save_ram, sizeof cart.save_ram);
    z80_write_stored_block(w.at);
    w.at += Z80_STORED_BLOCK_SIZE;
    w.bytes(fm_regs_ptr(), FM_BLOCK_BYTES);
    psg_fields(w, *static_cast<const PsgChip*>(psg_context(0)));
}

int state_decode(const uint8_t* bytes, size_t size) {
    static StateImage image;  // 57 KB: kept off the stack
    if (!decode_image(bytes, size, image)) return 0;
    commit_image(image);
    return 1;
}

int state_write(FILE* file) {
    state_encode(state_buffer);
    return std::fwrite(state_buffer, 1, sizeof state_buffer, file) == sizeof state_buffer ? 1 : 0;
}

int state_read(FILE* file) {
    // One byte more than a state holds, so that a longer file is seen.
    static uint8_t bytes[STATE_FILE_BYTES + 1];
    size_t size = std::fread(bytes, 1, sizeof bytes, file);
    return state_decode(bytes, size);
}

// Why a save file could not be written, on standard error: the player sees
// only that it failed.
static void report_not_saved(const char* what, const char* name, int error) {
    std::fprintf(stderr, "tolvern: %s could not be written to %s: %s%s\n", what, name, file_write_fault(),
                 error == ENOENT ? " (the saves folder must exist in the folder the program runs in)" : "");
}

int state_save_slot() {
    char name[NAME_BYTES];
    if (!slot_file_name(name)) {
        std::fprintf(stderr, "tolvern: the state could not be saved: the game's name is too long for a file name\n");
        return 0;
    }
    state_encode(state_buffer);
    int written = file_write_replace(name, state_buffer, sizeof state_buffer);
    if (!written) report_not_saved("the state", name, errno);
    sync();
    return written;
}

int state_load_slot() {
    char name[NAME_BYTES];
    if (!slot_file_name(name)) return 0;
    size_t size = 0;
    if (file_read_whole(name, state_buffer, sizeof state_buffer, &size) != FILE_READ_OK) return 0;
    return state_decode(state_buffer, size);
}

int sram_file(uint8_t* save_ram, int, int mode) {
    char name[NAME_BYTES];
    if (mode == 1) {
        size_t size = 0;
        bool named = save_file_name(name, ".sram");
        if (named && file_read_start(name, save_ram, CART_SAVE_RAM_BYTES, &size) == FILE_READ_OK) {
            // A short file leaves the rest blank, never the previous game's data.
            std::memset(save_ram + size, 0, CART_SAVE_RAM_BYTES - size);
            machine.save_ram_used = 1;
        } else {
            std::memset(save_ram, 0, CART_SAVE_RAM_BYTES);
        }
        return named ? 1 : 0;
    }
    if (mode != 0 || !machine.save_ram_used) return 1;
    if (!save_file_name(name, ".sram")) {
        std::fprintf(stderr, "tolvern: the battery RAM could not be written: the game's name is too long for a file "
                             "name\n");
        return 0;
    }
    if (file_write_replace(name, save_ram, CART_SAVE_RAM_BYTES)) return 1;
    report_not_saved("the battery RAM", name, errno);
    return 0;
}
