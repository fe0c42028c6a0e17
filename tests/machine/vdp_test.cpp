// The VDP through its ports: the control protocol, data port, CRAM, status
// and the IRQ line, the display modes and the two counters.
#include "tests/common/case_name.h"
#include "tests/machine/machine_fixture.h"
#include "z80/z80_internal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int K = 1024;
// CONTROL serves both directions: a write delivers a command byte, while a read returns the status
// and acknowledges interrupts.
constexpr int DATA = 0xBE, CONTROL = 0xBF, V_COUNTER = 0x7E, H_COUNTER = 0x7F;

// Fixture for tests that reach the VDP as a program would, through Z80 port reads and writes, and
// then look inside the global vdp record. That state is shared between tests, so a test calls
// start() before touching it, and calls it again for each row when it loops over a table itself.
class Vdp : public ::testing::Test {
  protected:
    void start(uint8_t console = CONSOLE_SMS, uint8_t display = DISPLAY_NTSC) {
        // Kept in a member, so the bytes handed to insert_cart outlive this call.
        image = self_naming_image(32 * K);
        insert_cart(image, MAPPER_SEGA);
        start_console(console, TERRITORY_EXPORT, display);
        video_build_tables();  // the palette conversion is the renderer's
        // Rows and count are cleared together and only after the console is up, so the tile marks
        // a test sees come from its own writes.
        std::memset(tile_dirty_rows, 0, sizeof tile_dirty_rows);
        tile_dirty_count = 0;
        // Comes last so that palette uploads counted by a test exclude those of the set-up.
        fake_reset_calls();
    }
    // Sends one whole command: the low address byte, then a byte with the access code in its top
    // two bits and address bits 8-13 below. control(0x3C, 0x7F) gives code 1 and address 0x3F3C.
    // It needs the port to be waiting for a first byte; with one already pending, the two would
    // pair up wrongly.
    void control(int first, int second) {
        z80_port_write(CONTROL, first);
        z80_port_write(CONTROL, second);
    }
    // The value travels first, since the second byte carries code 2 and the register number. The
    // command moves the address too: value 0x20 for register 1 leaves 0x0120 there.
    void set_register(int reg, int value) { control(value, 0x80 | reg); }
    std::vector<uint8_t> image;
};

// ---- The control and data ports -----------------------------------------

enum class Op { control, data, read_data, read_status };

struct Step {
    Op op;
    int value;  // written, or expected when read
};

struct ProtocolCase {
    const char* name;
    // Stored straight into the memory array, which leaves the address, the read buffer and the
    // dirty marks alone.
    std::vector<std::pair<int, uint8_t>> vram;  // planted first
    std::vector<Step> steps;
    // This and the next two fields describe the VDP after the last step.
    int address;
    int access_code;
    int pending;
    std::vector<std::pair<int, uint8_t>> vram_after;
};

// Final addresses count the prefetch as well as the accesses. In the read set-up row the command
// itself buffers 0xA1 and moves to 1; each of the two reads then returns the buffered byte and
// fetches the next, ending at 3. In the row after it, the write lands at address 1 and moves on to
// 2, so the first read still returns 0xA1 while fetching 0xA3. Code 3 does not prefetch, so its
// address stays at 0x0100.
const ProtocolCase protocol_cases[] = {
    {"register write: 0x20 then 0x81", {}, {{Op::control, 0x20}, {Op::control, 0x81}},
     0x0120, 2, 0, {}},
    {"write set-up then five bytes", {},
     {{Op::control, 0x00}, {Op::control, 0x40}, {Op::data, 1}, {Op::data, 2}, {Op::data, 3},
      {Op::data, 4}, {Op::data, 5}},
     5, 1, 0, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
    {"the address wraps at 0x3FFF", {},
     {{Op::control, 0xFF}, {Op::control, 0x7F}, {Op::data, 0x99}},
     0, 1, 0, {{0x3FFF, 0x99}}},
    {"read set-up fills the buffer at once", {{0, 0xA1}, {1, 0xA2}, {2, 0xA3}},
     {{Op::control, 0x00}, {Op::control, 0x00}, {Op::read_data, 0xA1}, {Op::read_data, 0xA2}},
     3, 0, 0, {}},
    {"a data write leaves the read buffer", {{0, 0xA1}, {1, 0xA2}, {2, 0xA3}},
     {{Op::control, 0x00}, {Op::control, 0x00}, {Op::data, 0x55}, {Op::read_data, 0xA1},
      {Op::read_data, 0xA3}},
     4, 0, 0, {{1, 0x55}}},
    {"a data access cancels the second byte; the low byte stays", {},
     {{Op::control, 0x00}, {Op::control, 0x7F}, {Op::control, 0x34}, {Op::data, 0x66}},
     0x3F35, 1, 0, {{0x3F34, 0x66}}},
    {"a status read cancels the second byte", {},
     {{Op::control, 0x12}, {Op::read_status, 0x00}, {Op::control, 0x00}, {Op::control, 0x40}},
     0x0000, 1, 0, {}},
    {"one control byte leaves it pending", {}, {{Op::control, 0x12}}, 0x0012, 0, 1, {}},
    {"codes 1 and 3 set the address only", {{0x0100, 0x77}},
     {{Op::control, 0x00}, {Op::control, 0xC1}}, 0x0100, 3, 0, {}},
};

class VdpProtocol : public Vdp, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(VdpProtocol, FollowsTheTwoByteCommands) {
    const ProtocolCase& c = GetParam();
    start();
    // Planted after start(), because a VDP reset clears video memory.
    for (auto [address, value] : c.vram) vdp.vram[address] = value;
    for (const Step& s : c.steps) {
        switch (s.op) {
        case Op::control: z80_port_write(CONTROL, s.value); break;
        case Op::data: z80_port_write(DATA, s.value); break;
        // Each read has side effects (it refills the buffer and advances the address), so the step
        // must read the port exactly once.
        case Op::read_data: EXPECT_EQ(z80_port_read(DATA), s.value); break;
        case Op::read_status: EXPECT_EQ(z80_port_read(CONTROL), s.value); break;
        }
    }
    EXPECT_EQ(vdp.address, c.address);
    EXPECT_EQ(vdp.access_code, c.access_code);
    EXPECT_EQ(vdp.second_byte_pending, c.pending);
    for (auto [address, value] : c.vram_after) EXPECT_EQ(vdp.vram[address], value) << address;
}

INSTANTIATE_TEST_SUITE_P(Cases, VdpProtocol, ::testing::ValuesIn(protocol_cases),
                         CaseNamedByField());

TEST_F(Vdp, RegisterNumberTakesFourBitsAndTheValueTheFirstByte) {
    start();
    control(0x5A, 0x80 | 0x3A);  // register 10 through the low 4 bits of 0x3A
    EXPECT_EQ(vdp.regs[10], 0x5A);
    // The base fits bits 1-6 of the value shifted up by 7: (0xFF & 0x7E) << 7 = 0x3F00.
    set_register(5, 0xFF);
    EXPECT_EQ(vdp.sprite_table_base, 0x3F00);
}

TEST_F(Vdp, VramWritesMarkTheirTileRow) {
    start();
    // The tile is address >> 5 and the row (address >> 2) & 7, as a tile has eight rows of four
    // bytes. The values written here are all nonzero, so they differ from the cleared memory and
    // count as changes.
    control(0x24, 0x40 | 0x00);  // address 0x0024: tile 1, row 1
    z80_port_write(DATA, 0x11);
    control(0x3C, 0x40 | 0x3F);  // address 0x3F3C: tile 0x1F9, row 7
    z80_port_write(DATA, 0x22);
    control(0x20, 0x40 | 0x00);  // tile 1 again, row 0
    z80_port_write(DATA, 0x33);
    // Three writes but two entries: a tile is listed once, on its first change, and later rows
    // only add bits to its mask. Tile 1 collects 0x02 for row 1 and 0x01 for row 0, giving 0x03.
    EXPECT_EQ(tile_dirty_count, 2);
    EXPECT_EQ(tile_dirty_list[0], 1);
    EXPECT_EQ(tile_dirty_list[1], 0x1F9);
    EXPECT_EQ(tile_dirty_rows[1], 0x03);
    EXPECT_EQ(tile_dirty_rows[0x1F9], 0x80);
}

TEST_F(Vdp, WritingTheSameVramByteMarksNothing) {
    start();
    // Planting the byte directly leaves tile 2 unmarked, so a mark could only come from the port
    // write below.
    vdp.vram[0x40] = 0x77;
    control(0x40, 0x40);
    z80_port_write(DATA, 0x77);
    EXPECT_EQ(tile_dirty_count, 0);
    EXPECT_EQ(tile_dirty_rows[2], 0);
    // The address advances even when the write changes nothing.
    EXPECT_EQ(vdp.address, 0x41);
}

TEST_F(Vdp, MasterSystemCramMirrorsEvery32Bytes) {
    start();
    control(0x23, 0xC0);  // CRAM 0x23 is entry 3
    z80_port_write(DATA, 0x3F);
    EXPECT_EQ(vdp.cram[3], 0x3F);
    EXPECT_EQ(fake_calls.palette_uploads, 1);
    // Entry 3 is the hardware palette's 3, 0x23, 0x43 and 0x63: white.
    for (int index : {3, 0x23, 0x43, 0x63}) EXPECT_EQ(hw_palette_shadow[2 * index + 1], 0xFF);
    // Reaches entry 3 by its plain address this time, which also shows that the write through 0x23
    // was stored there.
    control(0x03, 0xC0);
    z80_port_write(DATA, 0x3F);  // unchanged: no palette update
    EXPECT_EQ(fake_calls.palette_uploads, 1);
}

TEST_F(Vdp, GameGearCramTakesWholeWords) {
    start(CONSOLE_GG);
    control(0x00, 0xC0);
    // The even byte is only held back; the write to the odd address stores both bytes and updates
    // the palette once.
    z80_port_write(DATA, 0x0F);
    EXPECT_EQ(fake_calls.palette_uploads, 0);
    EXPECT_EQ(vdp.cram[0], 0x00);
    z80_port_write(DATA, 0x00);
    EXPECT_EQ(vdp.cram[0], 0x0F);
    EXPECT_EQ(vdp.cram[1], 0x00);
    EXPECT_EQ(fake_calls.palette_uploads, 1);
    EXPECT_EQ(hw_palette_shadow[1], 0xFF);  // entry 0: full red
    // Each colour takes two elements. The word 0x000F is pure red, so red shows in the odd element
    // and the even one stays 0.
    EXPECT_EQ(hw_palette_shadow[0], 0x0000);
    // The same word again still updates the palette.
    control(0x00, 0xC0);
    // Unlike the Master System case above, an unchanged colour is not filtered out here.
    z80_port_write(DATA, 0x0F);
    z80_port_write(DATA, 0x00);
    EXPECT_EQ(fake_calls.palette_uploads, 2);
    // Entry 31 is at 0x3E-0x3F, and 0x40 wraps onto entry 0.
    control(0x7E, 0xC0);
    // Address 0x7E lands on 0x3E because Game Gear CRAM repeats every 64 bytes.
    z80_port_write(DATA, 0xF0);
    z80_port_write(DATA, 0x0A);
    EXPECT_EQ(vdp.cram[0x3E], 0xF0);
    EXPECT_EQ(vdp.cram[0x3F], 0x0A);
}

// ---- Status and the IRQ line --------------------------------------------

enum class Act { reg0, reg1, status };

// The two flags and the line level are set up first, then one act is performed, and only the
// resulting level is checked.
struct IrqCase {
    uint8_t line_pending, frame_pending;
    bool line_high_before;
    Act act;
    int value;
    bool expected_high;
};

// A register write moves the line only if the flag that register governs is pending; otherwise the
// line keeps its level, high or low. A status read lowers it whatever the flags were.
const IrqCase irq_cases[] = {
    {1, 0, false, Act::reg0, 0x10, true},   // enabling a pending line interrupt raises it
    {1, 0, true, Act::reg0, 0x00, false},   // disabling it lowers it
    {0, 0, false, Act::reg0, 0x10, false},  // nothing pending: no change
    {0, 0, true, Act::reg0, 0x00, true},
    {0, 1, true, Act::reg0, 0x00, true},    // register 0 looks at the line flag only
    {0, 1, false, Act::reg1, 0x20, true},
    {0, 1, true, Act::reg1, 0x00, false},
    {0, 0, false, Act::reg1, 0x20, false},
    {1, 0, true, Act::reg1, 0x00, true},    // register 1 looks at the frame flag only
    {1, 1, true, Act::status, 0, false},    // a status read acknowledges both
    {0, 0, true, Act::status, 0, false},
    {0, 0, false, Act::status, 0, false},
};

class VdpIrq : public Vdp, public ::testing::WithParamInterface<IrqCase> {};

TEST_P(VdpIrq, LineFollowsFlagsAndEnables) {
    const IrqCase& c = GetParam();
    start();
    vdp.line_irq_pending = c.line_pending;
    vdp.frame_irq_pending = c.frame_pending;
    // Forces the starting level independently of the flags, so combinations such as a high line
    // with nothing pending can be tried.
    z80_set_interrupt_line(Z80_IRQ_LINE, c.line_high_before);
    switch (c.act) {
    case Act::reg0: set_register(0, c.value); break;
    case Act::reg1: set_register(1, c.value); break;
    // The returned status is ignored; the read is made for its acknowledgement.
    case Act::status: z80_port_read(CONTROL); break;
    }
    EXPECT_EQ(z80_regs.irq_line != 0, c.expected_high);
}

// "line_pending_low_reg0_0x10_goes_high"
std::string irq_case_name(const ::testing::TestParamInfo<IrqCase>& info) {
    // Test names within a suite must be unique, so the name spells out the flags, the starting
    // level, the act and the result. The ending gives the final level even when it did not change:
    // a low line that stays low also reads "goes_low".
    const IrqCase& c = info.param;
    const char* pending =
        c.line_pending ? (c.frame_pending ? "both" : "line") : (c.frame_pending ? "frame" : "none");
    std::string act = c.act == Act::status
                          ? "status_read"
                          : (c.act == Act::reg0 ? "reg0_" : "reg1_") + case_hex(c.value);
    return std::string(pending) + "_pending_" + (c.line_high_before ? "high_" : "low_") + act +
           (c.expected_high ? "_goes_high" : "_goes_low");
}

INSTANTIATE_TEST_SUITE_P(Cases, VdpIrq, ::testing::ValuesIn(irq_cases), irq_case_name);

TEST_F(Vdp, StatusReadReturnsAndClearsEverything) {
    start();
    vdp.status = 0xE0;
    vdp.frame_irq_pending = 1;
    vdp.line_irq_pending = 1;
    // Leaves a first control byte waiting, so the status read has something to cancel.
    z80_port_write(CONTROL, 0x12);
    EXPECT_EQ(z80_port_read(CONTROL), 0xE0);
    EXPECT_EQ(vdp.frame_irq_pending, 0);
    EXPECT_EQ(vdp.line_irq_pending, 0);
    EXPECT_EQ(vdp.second_byte_pending, 0);
    // The first read returned the old bits and cleared them, so a second one finds nothing.
    EXPECT_EQ(z80_port_read(CONTROL), 0x00);
}

// ---- Display modes ------------------------------------------------------

struct ModeCase {
    int r0, r1, r2;
    int height, height_mode, name_table_base;
};

// At 192 lines the base is (r2 & 0x0E) << 10, so 0x0D gives 0x3000. In the taller modes it is ((r2
// & 0x0C) << 10) + 0x700, so 0x08 gives 0x2700 and 0x02 only 0x0700. A taller mode needs both bits
// of 0x06 in register 0 and exactly one of 0x10 and 0x08 in register 1.
const ModeCase mode_cases[] = {
    {0x06, 0x00, 0xFF, 192, 0, 0x3800},
    {0x06, 0x10, 0xFF, 224, 1, 0x3700},
    {0x06, 0x08, 0xFF, 240, 2, 0x3700},
    {0x06, 0x18, 0xFF, 192, 0, 0x3800},  // both bits: back to 192
    {0x04, 0x10, 0xFF, 192, 0, 0x3800},  // M2 without mode 4's bit 1
    {0x02, 0x08, 0xFF, 192, 0, 0x3800},
    {0x06, 0x10, 0x02, 224, 1, 0x0700},  // taller modes use only bits 2-3 of register 2
    {0x06, 0x10, 0x08, 224, 1, 0x2700},
    {0x06, 0x08, 0x0E, 240, 2, 0x3700},
    {0x06, 0x00, 0x0D, 192, 0, 0x3000},  // 192 lines use bits 1-3
    {0x06, 0x00, 0x02, 192, 0, 0x0800},
};

TEST_F(Vdp, RegistersZeroToTwoChooseHeightAndNameTable) {
    for (const ModeCase& c : mode_cases) {
        start();
        // Register 2 goes first on purpose of coverage: the height is settled only by the later
        // writes, so the base must be worked out again when the mode changes, not just when
        // register 2 is written.
        set_register(2, c.r2);
        set_register(1, c.r1);
        set_register(0, c.r0);
        EXPECT_EQ(vdp.height, c.height) << c.r0 << " " << c.r1;
        EXPECT_EQ(vdp.height_mode, c.height_mode);
        EXPECT_EQ(vdp.name_table_base, c.name_table_base) << c.r2;
    }
}

TEST_F(Vdp, HeightChangesMoveTheMasterSystemViewportOnly) {
    start();
    EXPECT_EQ(frame_bitmap.viewport.h, 192);
    // Cleared by hand, so that a 1 further down can only come from the register writes in between.
    frame_bitmap.viewport.changed = 0;
    set_register(1, 0x10);
    set_register(0, 0x06);
    EXPECT_EQ(frame_bitmap.viewport.h, 224);
    EXPECT_EQ(frame_bitmap.viewport.old_h, 192);
    EXPECT_EQ(frame_bitmap.viewport.changed, 1);
    frame_bitmap.viewport.changed = 0;
    set_register(2, 0xFF);  // same height: nothing moves
    EXPECT_EQ(frame_bitmap.viewport.changed, 0);

    start(CONSOLE_GG);
    // The 160 by 144 window sits centred in the 256 by 192 picture: (256 - 160) / 2 = 48 and (192
    // - 144) / 2 = 24.
    const FrameViewport gg = frame_bitmap.viewport;
    EXPECT_EQ(gg.x, 48);
    EXPECT_EQ(gg.y, 24);
    EXPECT_EQ(gg.w, 160);
    EXPECT_EQ(gg.h, 144);
    set_register(1, 0x10);
    set_register(0, 0x06);
    // The VDP itself does switch to 224 lines; only the visible window stays put.
    EXPECT_EQ(vdp.height, 224);
    EXPECT_EQ(frame_bitmap.viewport.h, 144);
}

TEST_F(Vdp, ResetClearsTheRecord) {
    start();
    set_register(1, 0x10);
    set_register(0, 0x06);
    vdp.vram[100] = 1;
    vdp_reset();
    EXPECT_EQ(vdp.height, 192);
    EXPECT_EQ(vdp.height_mode, 0);
    EXPECT_EQ(vdp.regs[0], 0);
    EXPECT_EQ(vdp.vram[100], 0);
    // The viewport lies outside the vdp record, yet a reset has to bring it back too.
    EXPECT_EQ(frame_bitmap.viewport.h, 192);
    EXPECT_EQ(frame_bitmap.viewport.w, 256);
}

// ---- Counters -----------------------------------------------------------

// The V counter tables, run by run: lines first to last count from
// first_value up to last_value.
struct CounterRun {
    // Both ends are inclusive, and the value rises by one per line, so the two spans must be
    // equally long.
    int first_line, last_line, first_value, last_value;
};

struct VCountTable {
    uint8_t display;
    int height_mode;
    int lines;
    std::vector<CounterRun> runs;
};

const VCountTable vcount_cases[] = {
    {DISPLAY_NTSC, 0, 262, {{0, 218, 0x00, 0xDA}, {219, 261, 0xD5, 0xFF}}},
    {DISPLAY_NTSC, 1, 262, {{0, 234, 0x00, 0xEA}, {235, 261, 0xE5, 0xFF}}},
    {DISPLAY_NTSC, 2, 262, {{0, 255, 0x00, 0xFF}, {256, 261, 0x00, 0x05}}},
    {DISPLAY_PAL, 0, 313, {{0, 242, 0x00, 0xF2}, {243, 312, 0xBA, 0xFF}}},
    {DISPLAY_PAL, 1, 313, {{0, 255, 0x00, 0xFF}, {256, 258, 0x00, 0x02}, {259, 312, 0xCA, 0xFF}}},
    {DISPLAY_PAL, 2, 313, {{0, 255, 0x00, 0xFF}, {256, 266, 0x00, 0x0A}, {267, 312, 0xD2, 0xFF}}},
};

TEST_F(Vdp, VCounterFollowsItsTableOnEveryLine) {
    for (const VCountTable& t : vcount_cases) {
        start(CONSOLE_SMS, t.display);
        // Set directly instead of through registers 0 and 1, since the counter read picks its
        // table by display and height mode.
        vdp.height_mode = uint8_t(t.height_mode);
        int covered = 0;
        for (const CounterRun& run : t.runs) {
            // Checks the expectation table itself: a mistyped run stops the test here instead of
            // failing on line after line.
            ASSERT_EQ(run.last_value - run.first_value, run.last_line - run.first_line);
            for (int line = run.first_line; line <= run.last_line; line++, covered++) {
                vdp.line = line;
                EXPECT_EQ(z80_port_read(V_COUNTER), run.first_value + line - run.first_line)
                    << "display " << int(t.display) << " mode " << t.height_mode << " line "
                    << line;
            }
        }
        // Together the runs must account for as many lines as the frame has, so a run left out of
        // the table is noticed.
        EXPECT_EQ(covered, t.lines);
    }
}

// Tables are laid out four per display, indexed display * 4 + height mode. Modes 0 to 2 are real
// heights; index 3 is the spare and must still hold usable values.
TEST_F(Vdp, SpareHeightModeRepeatsThe192LineTable) {
    for (int display : {0, 1}) {
        const int lines = display ? 313 : 262;
        for (int line = 0; line < lines; line++)
            EXPECT_EQ(vcount_tables[display * 4 + 3][line], vcount_tables[display * 4][line]);
    }
}

TEST_F(Vdp, VCounterEdges) {
    start();
    vdp.line = 218;
    EXPECT_EQ(z80_port_read(V_COUNTER), 0xDA);
    vdp.line = 219;
    EXPECT_EQ(z80_port_read(V_COUNTER), 0xD5);
}

// A line lasts 227 cycles, and the counter is 3 * ((cycles % 227) / 4) with whole-number division:
// cycle 223 gives 3 * 55 = 0xA5 and cycle 224 gives 3 * 56 = 0xA8.
TEST_F(Vdp, HCounterCountsThreeStepsPerFourCycles) {
    start();
    EXPECT_EQ(z80_port_read(H_COUNTER), 0);
    const struct {
        // Needs 64 bits, as the later rows pass the 32-bit limits. For 2^32 + 5 the remainder is
        // 181 and the result 135; a total cut to 32 bits would be 5 and give 3.
        int64_t cycles;
        int expected;
    } cases[] = {
        {3, 0x00},
        {4, 0x03},
        {223, 0xA5},
        {224, 0xA8},
        {226, 0xA8},
        {227, 0x00},                         // the next line starts over
        {227 * 1000 + 100, 3 * 25},
        {(int64_t(1) << 31) - 1, 3 * ((2147483647 % 227) / 4)},
        {int64_t(1) << 31, 3 * ((2147483648LL % 227) / 4)},
        {(int64_t(1) << 32) + 5, 3 * ((4294967301LL % 227) / 4)},
        {int64_t(1) << 40, 3 * ((1099511627776LL % 227) / 4)},
    };
    for (const auto& c : cases) {
        // Setting the running total by hand places the beam without executing any instructions.
        z80_cycle_total = c.cycles;
        EXPECT_EQ(z80_port_read(H_COUNTER), c.expected) << c.cycles;
    }
}

// The table counts 0 to 0xE9, then drops back to 0x94 at index 234 and climbs to 0xFF at index
// 341, the last of its 342 entries.
TEST_F(Vdp, HCounterTableHasItsTwoRuns) {
    for (int i = 0; i < 234; i++) EXPECT_EQ(hcount_table[i], i);
    for (int i = 234; i < 342; i++) EXPECT_EQ(hcount_table[i], 0x94 + i - 234);
    EXPECT_EQ(hcount_table[341], 0xFF);
}

}  // namespace
