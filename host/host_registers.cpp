// The register window of the system-on-chip. Most registers are plain memory
// that reads back what was written (a test may preset one, as the hardware's
// power-on state would); the few that act when touched are modelled here.
#include "host/host_internal.h"

// Registers that act.
constexpr uint32_t REG_TIMER = 0xA00;         // 32-bit, free-running at 7,372,800 Hz
constexpr uint32_t REG_PLL_SET = 0x910;       // the PLL takes the value at once
constexpr uint32_t REG_PLL_NOW = 0x912;
constexpr uint32_t REG_SYNC = 0x1182;         // bit 4 vertical, bit 5 horizontal sync
constexpr uint32_t REG_BUTTONS_HIGH = 0x1184;  // bits 8-15 START..Y, active low
constexpr uint32_t REG_BUTTONS_EXTRA = 0x1186;  // volume keys and stick click, active low
constexpr uint32_t REG_DIRECTIONS = 0x1198;    // eight direction contacts, active low
constexpr uint32_t REG_VSYNC_WAIT = 0x2846;    // bit 1 goes to 1 at the next vertical blank
constexpr uint32_t REG_RGB_ADDRESS_HIGH = 0x2910;  // last of the four writes of an RGB flip
constexpr uint32_t REG_YUV_ADDRESS_LAST[4] = {0x28A6, 0x28D0, 0x28AE, 0x28D8};
constexpr uint32_t REG_PALETTE_INDEX = 0x2958;
constexpr uint32_t REG_PALETTE_DATA = 0x295A;
constexpr uint32_t REG_GAMMA_INDEX = 0x295C;
constexpr uint32_t REG_GAMMA_DATA = 0x295E;

// The LCD's timing, for the sync bits: 60 frames of 250 lines, the last 10
// lines of a frame blank, the last eighth of a line its horizontal blank.
constexpr uint64_t LCD_FRAME_NS = 1000000000ull / 60;
constexpr uint64_t LCD_LINES = 250;
constexpr uint64_t LCD_VISIBLE_LINES = 240;

// A busy-wait on a register is a wait in time: from the third read in a row
// (no other call of the same thread between) each read moves the virtual
// clock on by one microsecond. A look or two (the frame-rate clock, the sound
// thread timing its frame) costs no time. In real time such a read sleeps a
// little instead, so that a wait does not keep a core of the PC busy: a
// millisecond on the main thread (menu delays), a tenth of one on the sound
// thread, which paces a frame by the timer when the device did not.
constexpr uint64_t BUSY_READ_NS = 1000;
constexpr uint64_t BUSY_READ_REAL_NS = 1000 * 1000;
constexpr uint64_t BUSY_READ_REAL_OTHER_NS = 100 * 1000;
constexpr int BUSY_READS_FREE = 2;

struct PowerOnValue {
    uint32_t offset;
    uint16_t value;
};
// Values that differ from what the program writes, so that saving and
// restoring them shows.
static const PowerOnValue power_on_values[] = {
    {0x808, 0xFFFF}, {0x80A, 0xFFFF},          // clock enables
    {0x904, 0x0001},                           // second core running
    {REG_PLL_SET, 0x4904}, {REG_PLL_NOW, 0x4904},  // 200 MHz
    {0x91C, 0x01C3}, {0x924, 0x4A07},          // clock dividers
    {0x3802, 0x0013}, {0x3804, 0xE6F1}, {0x3808, 0x01CC},  // memory timings
    {0x3B40, 0x1234}, {0x3B42, 0x0001}, {0x3B48, 0x0003},  // second core control
    {REG_BUTTONS_HIGH, 0xFFFF}, {REG_BUTTONS_EXTRA, 0xFFFF}, {REG_DIRECTIONS, 0xFFFF},
};

struct HostRegisters {
    uint64_t vsync_armed_frame = 0;
};
static HostRegisters host_registers;

static uint16_t* reg16(uint32_t offset) {
    return reinterpret_cast<uint16_t*>(memory_window() + (offset & 0xFFFE));
}

uint16_t registers_peek16(uint32_t offset) { return offset < HOST_WINDOW_BYTES ? *reg16(offset) : 0; }

void registers_poke16(uint32_t offset, uint16_t value) {
    if (offset < HOST_WINDOW_BYTES) *reg16(offset) = value;
}

void registers_reset_locked() {
    host_registers = HostRegisters{};
    for (const PowerOnValue& power_on : power_on_values) registers_poke16(power_on.offset, power_on.value);
}

struct BusyReads {
    uint64_t last_call = UINT64_MAX;  // the thread's call count at its last busy read
    int in_a_row = 0;
};
static thread_local BusyReads busy_reads;

// The sync bits are read without a sleep: a horizontal blank lasts 8 us.
enum class RealWait { sleep, spin };

static void busy_read_locked(HostLock& lock, RealWait real_wait = RealWait::sleep) {
    const uint64_t call = host_thread_calls();
    busy_reads.in_a_row = busy_reads.last_call + 1 == call ? busy_reads.in_a_row + 1 : 1;
    busy_reads.last_call = call;
    if (busy_reads.in_a_row <= BUSY_READS_FREE) return;
    if (clock_is_virtual()) clock_advance_locked(BUSY_READ_NS);
    else if (real_wait == RealWait::sleep)
        clock_wait_locked(lock, host_on_main_thread() ? BUSY_READ_REAL_NS : BUSY_READ_REAL_OTHER_NS);
}

static uint16_t sync_bits_locked(HostLock& lock) {
    busy_read_locked(lock, RealWait::spin);
    const uint64_t in_frame = clock_now_locked() % LCD_FRAME_NS;
    const uint64_t line_ns = LCD_FRAME_NS / LCD_LINES;
    const uint64_t line = in_frame / line_ns;
    uint16_t bits = 0;
    if (line >= LCD_VISIBLE_LINES) bits |= 1 << 4;
    if (in_frame % line_ns >= line_ns - line_ns / 8) bits |= 1 << 5;
    return bits;
}

uint16_t registers_read16_locked(HostLock& lock, uint32_t offset) {
    if (offset >= HOST_WINDOW_BYTES) return 0;
    switch (offset & 0xFFFE) {
    case REG_TIMER:
        busy_read_locked(lock);
        return static_cast<uint16_t>(clock_timer_locked());
    case REG_TIMER + 2:
        busy_read_locked(lock);
        return static_cast<uint16_t>(clock_timer_locked() >> 16);
    case REG_SYNC:
        return static_cast<uint16_t>((*reg16(REG_SYNC) & ~0x30) | sync_bits_locked(lock));
    case REG_DIRECTIONS:
        input_poll_locked(lock);
        return static_cast<uint16_t>(0xFF00 | (~input_held_locked() & 0xFF));
    case REG_BUTTONS_HIGH:
        return static_cast<uint16_t>((~input_held_locked() & 0xFF00) | 0xFF);
    case REG_BUTTONS_EXTRA:
        return static_cast<uint16_t>(~(input_held_locked() >> 16));
    case REG_VSYNC_WAIT: {
        busy_read_locked(lock);
        uint16_t& value = *reg16(REG_VSYNC_WAIT);
        if (clock_now_locked() / LCD_FRAME_NS > host_registers.vsync_armed_frame) value |= 2;
        return value;
    }
    default:
        return *reg16(offset);
    }
}

void registers_write16_locked(HostLock& lock, uint32_t offset, uint16_t value) {
    if (offset >= HOST_WINDOW_BYTES) return;
    offset &= 0xFFFE;
    switch (offset) {
    case REG_TIMER:
    case REG_TIMER + 2:
    case REG_SYNC:
    case REG_DIRECTIONS:
    case REG_BUTTONS_HIGH:
    case REG_BUTTONS_EXTRA:
        return;  // read only
    case REG_PLL_SET:
        *reg16(REG_PLL_SET) = value;
        *reg16(REG_PLL_NOW) = value;
        return;
    case REG_VSYNC_WAIT:
        *reg16(offset) = value;
        if ((value & 2) == 0) host_registers.vsync_armed_frame = clock_now_locked() / LCD_FRAME_NS;
        return;
    case REG_PALETTE_INDEX:
        *reg16(offset) = value;
        display_palette_index_locked(value);
        return;
    case REG_PALETTE_DATA:
        *reg16(offset) = value;
        display_palette_data_locked(value);
        return;
    case REG_GAMMA_INDEX:
        *reg16(offset) = value;
        display_gamma_index_locked(value);
        return;
    case REG_GAMMA_DATA:
        *reg16(offset) = value;
        display_gamma_data_locked(value);
        return;
    case REG_RGB_ADDRESS_HIGH:
        *reg16(offset) = value;
        display_flip_locked();
        sound_flip_locked(lock);
        return;
    default:
        *reg16(offset) = value;
        for (uint32_t last : REG_YUV_ADDRESS_LAST)
            if (offset == last) display_flip_locked();
        return;
    }
}

uint32_t registers_read32_locked(HostLock& lock, uint32_t offset) {
    if ((offset & 0xFFFC) == REG_TIMER) {
        busy_read_locked(lock);
        return clock_timer_locked();
    }
    const uint32_t low = registers_read16_locked(lock, offset);
    return low | static_cast<uint32_t>(registers_read16_locked(lock, offset + 2)) << 16;
}

void registers_write32_locked(HostLock& lock, uint32_t offset, uint32_t value) {
    registers_write16_locked(lock, offset, static_cast<uint16_t>(value));
    registers_write16_locked(lock, offset + 2, static_cast<uint16_t>(value >> 16));
}
