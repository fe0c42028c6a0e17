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

// Sequential little-endian fields of a file image.
struct Writer {
    uint8_t* at;
    void u8(uint8_t v) { *at++ = v; }
    void u16(uint16_t v) { le_put16(at, v), at += 2; }
    void u32(uint32_t v) { le_put32(at, v), at += 4; }
    void f32(float v) { le_put_float(at, v), at += 4; }
    void bytes(const void* p, size_t n) { std::memcpy(at, p, n), at += n; }
    void zeros(size_t n) { std::memset(at, 0, n), at += n; }
};

struct Reader {
    const uint8_t* at;
    uint8_t u8() { return *at++; }
    uint16_t u16() { return at += 2, le_get16(at - 2); }
    uint32_t u32() { return at += 4, le_get32(at - 4); }
    float f32() { return at += 4, le_get_float(at - 4); }
    void bytes(void* p, size_t n) { std::memcpy(p, at, n), at += n; }
    void skip(size_t n) { at += n; }
};

void put_vdp(Writer& w, const VdpState& v) {
    w.bytes(v.vram, sizeof v.vram);
    w.bytes(v.cram, sizeof v.cram);
    w.bytes(v.regs, sizeof v.regs);
    w.u8(v.status);
    w.u8(v.first_byte);
    w.u8(v.second_byte_pending);
    w.u8(v.read_buffer);
    w.u8(v.access_code);
    w.zeros(1);
    w.u16(v.address);
    for (int32_t base : v.legacy_bases) w.u32(uint32_t(base));
    w.u32(uint32_t(v.name_table_base));
    w.u32(uint32_t(v.sprite_table_base));
    w.u32(uint32_t(v.line));
    w.u32(uint32_t(v.line_counter));
    w.u8(v.height);
    w.u8(v.height_mode);
    w.u8(v.display_mode);
    w.u8(v.frame_irq_pending);
    w.u8(v.line_irq_pending);
    w.zeros(1);
    w.u16(v.cram_word_latch);
}

void get_vdp(Reader& r, VdpState& v) {
    r.bytes(v.vram, sizeof v.vram);
    r.bytes(v.cram, sizeof v.cram);
    r.bytes(v.regs, sizeof v.regs);
    v.status = r.u8();
    v.first_byte = r.u8();
    v.second_byte_pending = r.u8();
    v.read_buffer = r.u8();
    v.access_code = r.u8();
    v.padding0 = 0;
    r.skip(1);
    v.address = r.u16();
    for (int32_t& base : v.legacy_bases) base = int32_t(r.u32());
    v.name_table_base = int32_t(r.u32());
    v.sprite_table_base = int32_t(r.u32());
    v.line = int32_t(r.u32());
    v.line_counter = int32_t(r.u32());
    v.height = r.u8();
    v.height_mode = r.u8();
    v.display_mode = r.u8();
    v.frame_irq_pending = r.u8();
    v.line_irq_pending = r.u8();
    v.padding1 = 0;
    r.skip(1);
    v.cram_word_latch = r.u16();
}

void put_machine(Writer& w, const MachineState& m) {
    w.bytes(m.work_ram, sizeof m.work_ram);
    for (uint8_t b : {m.paused, m.save_ram_used, m.territory, m.console, m.display, m.fm_detect,
                      m.fm_setting, m.mem_control, m.io_control})
        w.u8(b);
    w.zeros(sizeof m.reserved);
    for (uint8_t b : {m.ext_data, m.ext_direction, m.serial_tx, m.serial_rx, m.serial_control})
        w.u8(b);
    w.zeros(sizeof m.padding);
    for (int32_t device : m.device) w.u32(uint32_t(device));
}

void get_machine(Reader& r, MachineState& m) {
    r.bytes(m.work_ram, sizeof m.work_ram);
    for (uint8_t* b : {&m.paused, &m.save_ram_used, &m.territory, &m.console, &m.display,
                       &m.fm_detect, &m.fm_setting, &m.mem_control, &m.io_control})
        *b = r.u8();
    std::memset(m.reserved, 0, sizeof m.reserved);
    r.skip(sizeof m.reserved);
    for (uint8_t* b : {&m.ext_data, &m.ext_direction, &m.serial_tx, &m.serial_rx,
                       &m.serial_control})
        *b = r.u8();
    std::memset(m.padding, 0, sizeof m.padding);
    r.skip(sizeof m.padding);
    for (int32_t& device : m.device) device = int32_t(r.u32());
}

void put_psg(Writer& w, const PsgChip& p) {
    for (int32_t v : {p.channel_mask, p.noise_boost, p.volume_table}) w.u32(uint32_t(v));
    w.f32(p.clock_frac);
    w.f32(p.clocks_per_sample);
    for (int32_t v : {p.stereo, p.clocks_this_sample, p.noise_feedback}) w.u32(uint32_t(v));
    for (uint16_t reg : p.regs) w.u16(reg);
    w.u32(uint32_t(p.latched_register));
    w.u16(p.noise_shift);
    w.u16(p.noise_period);
    for (int16_t counter : p.counters) w.u16(uint16_t(counter));
    for (int8_t sign : p.polarity) w.u8(uint8_t(sign));
    for (int16_t out : p.output) w.u16(uint16_t(out));
    for (int32_t pos : p.intermediate_pos) w.u32(uint32_t(pos));
}

void get_psg(Reader& r, PsgChip& p) {
    for (int32_t* v : {&p.channel_mask, &p.noise_boost, &p.volume_table}) *v = int32_t(r.u32());
    p.clock_frac = r.f32();
    p.clocks_per_sample = r.f32();
    for (int32_t* v : {&p.stereo, &p.clocks_this_sample, &p.noise_feedback}) *v = int32_t(r.u32());
    for (uint16_t& reg : p.regs) reg = r.u16();
    p.latched_register = int32_t(r.u32());
    p.noise_shift = r.u16();
    p.noise_period = r.u16();
    for (int16_t& counter : p.counters) counter = int16_t(r.u16());
    for (int8_t& sign : p.polarity) sign = int8_t(r.u8());
    for (int16_t& out : p.output) out = int16_t(r.u16());
    for (int32_t& pos : p.intermediate_pos) pos = int32_t(r.u32());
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
    get_vdp(r, image.vdp);
    get_machine(r, image.machine);
    r.bytes(image.bank_regs, sizeof image.bank_regs);
    r.bytes(image.save_ram, sizeof image.save_ram);
    image.cpu = r.at;
    r.skip(Z80_STORED_BLOCK_SIZE);
    r.bytes(image.fm, sizeof image.fm);
    get_psg(r, image.psg);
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
    put_vdp(w, vdp);
    put_machine(w, machine);
    w.bytes(cart.bank_regs, sizeof cart.bank_regs);
    w.bytes(cart.save_ram, sizeof cart.save_ram);
    z80_write_stored_block(w.at);
    w.at += Z80_STORED_BLOCK_SIZE;
    w.bytes(fm_regs_ptr(), FM_BLOCK_BYTES);
    put_psg(w, *static_cast<const PsgChip*>(psg_context(0)));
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

int state_save_slot() {
    char name[NAME_BYTES];
    if (!slot_file_name(name)) return 0;
    state_encode(state_buffer);
    int written = file_write_replace(name, state_buffer, sizeof state_buffer);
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
    if (save_file_name(name, ".sram") && file_write_replace(name, save_ram, CART_SAVE_RAM_BYTES))
        return 1;
    std::printf("Battery RAM could not be written to saves/%s.sram\n", cart_name);
    return 0;
}
