// Port decoding of each console for every low port byte, and the pads, pins
// and Game Gear registers behind the ports.
#include "tests/common/case_name.h"
#include "tests/machine/machine_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int K = 1024;

class Ports : public ::testing::Test {
  protected:
    // Made once for each test, so `start` can run many times in a loop without building the image
    // again; it is not changed by the port tests.
    void SetUp() override { image = self_naming_image(32 * K); }
    void start(uint8_t console, uint8_t territory = TERRITORY_EXPORT, uint8_t fm = FM_OFF,
               uint32_t crc = 0) {
        // The checksum goes in before the console starts, because the set-up looks at it when FM
        // is on to decide the territory.
        insert_cart(image, MAPPER_SEGA, crc);
        start_console(console, territory, DISPLAY_NTSC, fm);
    }
    std::vector<uint8_t> image;
};

// ---- Where a write goes -------------------------------------------------

enum class To {
    nothing, mem_control, io_control, psg, vdp_data, vdp_control,
    fm_address, fm_data, fm_detect, gg_ext_data, gg_ext_direction, gg_serial_tx,
    // `several` is never an expected destination, so a write that reaches two devices fails even
    // when one of them is the right one.
    gg_serial_control, gg_stereo, several,
};

// The destinations as the consoles wire them, written as address ranges.
To expected_write(uint8_t console, int port) {
    // These seven ports are handled ahead of the common ranges. Without that, port 0x06 would
    // count as an even port below 0x40 and be expected at the memory control register.
    if (console == CONSOLE_GG && port <= 0x06) {
        const To gg[] = {To::nothing, To::gg_ext_data, To::gg_ext_direction, To::gg_serial_tx,
                         To::nothing, To::gg_serial_control, To::gg_stereo};
        return gg[port];
    }
    // On the other consoles these three ports fall through to the last line, where a write goes
    // nowhere.
    if (console == CONSOLE_SMS_JP && port == 0xF0) return To::fm_address;
    if (console == CONSOLE_SMS_JP && port == 0xF1) return To::fm_data;
    if (console == CONSOLE_SMS_JP && port == 0xF2) return To::fm_detect;
    bool odd = port & 1;
    // On a Game Gear this range starts at 0x07, as the lower ports have already returned.
    if (port < 0x40) return odd ? To::io_control : To::mem_control;
    if (port < 0x80) return To::psg;
    if (port < 0xC0) return odd ? To::vdp_control : To::vdp_data;
    return To::nothing;
}

// Finds the destination by its effects: a copy of `machine` from before the write, the call lists
// of the fakes and the VDP's own state. It needs a console that was just started, because older
// calls or a used VDP address would count as hits.
To observed_write(int port, int value) {
    MachineState before = machine;
    z80_port_write(port, value);
    int hits = 0;
    To to = To::nothing;
    auto seen = [&](bool happened, To what) {
        // The last hit gives the destination and the counter tells whether it was the only one.
        if (happened) hits++, to = what;
    };
    // A register counts as hit only if its value changes, so `value` must differ from what the
    // reset leaves. The caller's 0x5A does: this register, for one, starts at 0xAB.
    seen(machine.mem_control != before.mem_control, To::mem_control);
    seen(machine.io_control != before.io_control, To::io_control);
    seen(!fake_calls.psg_writes.empty(), To::psg);
    // A data write right after the start stores at VRAM address 0 and steps the address to 1; both
    // are required.
    seen(vdp.vram[0] == value && vdp.address == 1, To::vdp_data);
    // One control write is only half of a command, so it shows as a first byte waiting for its
    // second.
    seen(vdp.second_byte_pending == 1, To::vdp_control);
    // Each recorded FM call is a pair of port kind and value; the flag tells the data port from
    // the address port.
    for (auto [is_data, v] : fake_calls.fm_writes) seen(v == value, is_data ? To::fm_data : To::fm_address);
    seen(machine.fm_detect != before.fm_detect, To::fm_detect);
    seen(machine.ext_data != before.ext_data, To::gg_ext_data);
    seen(machine.ext_direction != before.ext_direction, To::gg_ext_direction);
    seen(machine.serial_tx != before.serial_tx, To::gg_serial_tx);
    seen(machine.serial_control != before.serial_control, To::gg_serial_control);
    seen(!fake_calls.stereo_writes.empty(), To::gg_stereo);
    return hits > 1 ? To::several : to;
}

class PortWrites : public Ports, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(PortWrites, EveryLowByteReachesItsDevice) {
    const uint8_t console = GetParam();
    for (int port = 0; port < 256; port++) {
        // A new start before each port wipes the traces of the last write; otherwise the PSG list,
        // once filled, would count for each later port.
        start(console);
        // The upper byte (B or A on the address bus) never matters.
        To to = observed_write(port | 0xA500, 0x5A);
        EXPECT_EQ(int(to), int(expected_write(console, port))) << "port " << port;
    }
}

// ---- Where a read comes from --------------------------------------------

enum class From {
    open_bus, v_counter, h_counter, vdp_data, vdp_status, pad_even, pad_odd, fm_detect,
    // These seven must stay consecutive and in port order, because expected_read computes them as
    // gg0 plus the port number.
    gg0, gg1, gg2, gg3, gg4, gg5, gg6,
};

From expected_read(uint8_t console, int port) {
    bool odd = port & 1;
    if (console == CONSOLE_GG) {
        if (port <= 0x06) return From(int(From::gg0) + port);
        // Above 0xBF the Game Gear decodes only four pad ports. The Master System branch at the
        // end instead repeats the two pads over the whole range.
        if (port >= 0xC0) {
            if (port == 0xC0 || port == 0xDC) return From::pad_even;
            if (port == 0xC1 || port == 0xDD) return From::pad_odd;
            return From::open_bus;
        }
    }
    // Asked before the ranges: 0xF2 is even and would otherwise count as the first pad port.
    if (console == CONSOLE_SMS_JP && port == 0xF2) return From::fm_detect;
    if (port < 0x40) return From::open_bus;
    if (port < 0x80) return odd ? From::h_counter : From::v_counter;
    if (port < 0xC0) return odd ? From::vdp_status : From::vdp_data;
    return odd ? From::pad_odd : From::pad_even;
}

// Every source set to a value no other source gives.
void plant_sources() {
    // PC is 0 after the reset, so the byte before it is 0xFFFF, which the mirror places at the
    // last byte of work RAM.
    machine.work_ram[0x1FFF] = 0x11;  // open bus: the byte before PC = 0
    vdp.line = 0x64;
    vdp.read_buffer = 0x22;
    vdp.status = 0xA0;
    // Two different buttons keep the two pad ports apart. A held button reads as 0: button 1
    // clears bit 4 of the first port (0xEF), and player 2's button 2 clears bit 3 of the second
    // (0xF7).
    pad_input.pad[0] = PAD_BUTTON1;
    pad_input.pad[1] = PAD_BUTTON2;
    machine.fm_detect = 0x44;
    machine.ext_data = 0x15;
    machine.ext_direction = 0x08;
    machine.serial_tx = 0x31;
    machine.serial_rx = 0x32;
    machine.serial_control = 0x38;
}

// The values follow from plant_sources and must be changed along with it.
int planted_value(uint8_t console, From from) {
    bool gg = console == CONSOLE_GG;
    switch (from) {
    case From::open_bus: return gg ? 0xFF : 0x11;
    case From::v_counter: return 0x64;
    case From::h_counter: return 0x00;
    case From::vdp_data: return 0x22;
    case From::vdp_status: return 0xA0;
    // The link reads 0x1D, whose low two bits are 01, so bit 6 is set and bit 7 clear. With button
    // 1 held the lower six bits are 0x2F, which makes 0x6F.
    case From::pad_even: return gg ? 0x6F : 0xEF;  // Game Gear: link bits 0-1 on top
    case From::pad_odd: return gg ? 0x77 : 0xF7;   // Game Gear: the link read-back
    case From::fm_detect: return 0x44;
    case From::gg0: return 0xC0;  // export, NTSC, START up
    // Data 0x15 with direction 0x08: bit 3 is an input and reads 1 although the data holds 0, so
    // 0x15 | 0x08 = 0x1D.
    case From::gg1: return 0x1D;  // link: the input bit reads 1
    case From::gg2: return 0x08;
    case From::gg3: return 0x31;
    case From::gg4: return 0x32;
    case From::gg5: return 0x38;
    case From::gg6: return 0xFF;
    }
    return -1;
}

class PortReads : public Ports, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(PortReads, EveryLowByteReadsItsSource) {
    const uint8_t console = GetParam();
    for (int port = 0; port < 256; port++) {
        // Started and planted again for each port, since a read can change its source, as reading
        // the VDP's status or data port does.
        start(console);
        plant_sources();
        int value = z80_port_read(port | 0x5A00);
        EXPECT_EQ(value, planted_value(console, expected_read(console, port))) << "port " << port;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// each console gets its own plain word.
std::string console_name(const ::testing::TestParamInfo<uint8_t>& info) {
    switch (info.param) {
    case CONSOLE_SMS: return "MasterSystem";
    case CONSOLE_SMS_JP: return "JapaneseMasterSystem";
    default: return "GameGear";
    }
}

INSTANTIATE_TEST_SUITE_P(Consoles, PortWrites,
                         ::testing::Values(CONSOLE_SMS, CONSOLE_SMS_JP, CONSOLE_GG), console_name);
INSTANTIATE_TEST_SUITE_P(Consoles, PortReads,
                         ::testing::Values(CONSOLE_SMS, CONSOLE_SMS_JP, CONSOLE_GG), console_name);

// ---- Pads and pins ------------------------------------------------------

struct PadCase {
    const char* name;
    uint8_t console;
    uint8_t territory;
    // A value of 0 or more is written to port 0x3F before the read; -1 has to be a separate mark
    // because 0 is itself a valid byte.
    int io_control;  // -1: as the reset leaves it
    int pad0, pad1, system;
    int port;
    int expected;
};

// Inputs are active low. On 0xDC bits 0 to 5 are player 1 and bits 6 and 7 player 2's up and down;
// 0xDD has the rest of player 2 in bits 0 to 3, reset in bit 4 and the TH pins in bits 6 and 7. In
// the control byte a 0 in the low half makes a pin an output and the high half gives its level:
// 0xEE makes A.TR (bit 0) an output at level 0 (bit 4), so 0xDC reads 0xDF.
const PadCase pad_cases[] = {
    {"nothing held", CONSOLE_SMS, TERRITORY_EXPORT, -1, 0, 0, 0, 0xDC, 0xFF},
    {"player 1 up and button 2", CONSOLE_SMS, TERRITORY_EXPORT, -1, PAD_UP | PAD_BUTTON2, 0, 0,
     0xDC, 0xDE},
    {"player 1 everything", CONSOLE_SMS, TERRITORY_EXPORT, -1, 0x3F, 0, 0, 0xDC, 0xC0},
    {"player 2 up and down on the first port", CONSOLE_SMS, TERRITORY_EXPORT, -1, 0,
     PAD_UP | PAD_DOWN, 0, 0xDC, 0x3F},
    {"player 2 the rest on the second port", CONSOLE_SMS, TERRITORY_EXPORT, -1, 0,
     PAD_LEFT | PAD_RIGHT | PAD_BUTTON1 | PAD_BUTTON2, 0, 0xDD, 0xF0},
    {"reset button", CONSOLE_SMS, TERRITORY_EXPORT, -1, 0, 0, SYSTEM_RESET, 0xDD, 0xEF},
    {"export: TH outputs driven high", CONSOLE_SMS, TERRITORY_EXPORT, 0xF5, 0, 0, 0, 0xDD, 0xFF},
    {"export: TH outputs driven low", CONSOLE_SMS, TERRITORY_EXPORT, 0x55, 0, 0, 0, 0xDD, 0x3F},
    {"domestic: TH outputs read 0 even driven high", CONSOLE_SMS, TERRITORY_DOMESTIC, 0xF5, 0, 0,
     0, 0xDD, 0x3F},
    {"domestic: TH outputs driven low", CONSOLE_SMS, TERRITORY_DOMESTIC, 0x55, 0, 0, 0, 0xDD, 0x3F},
    {"export: A.TR output low overrides bit 5", CONSOLE_SMS, TERRITORY_EXPORT, 0xEE, 0, 0, 0, 0xDC,
     0xDF},
    {"export: A.TR output high hides button 2", CONSOLE_SMS, TERRITORY_EXPORT, 0xFE, PAD_BUTTON2, 0,
     0, 0xDC, 0xFF},
    {"export: B.TR output low overrides bit 3", CONSOLE_SMS, TERRITORY_EXPORT, 0xBB, 0, 0, 0, 0xDD,
     0xF7},
    {"Game Gear: player 1 on the first port", CONSOLE_GG, TERRITORY_EXPORT, -1, PAD_LEFT, 0, 0,
     0xDC, 0xFB},
    {"Game Gear: player 2 is not wired", CONSOLE_GG, TERRITORY_EXPORT, -1, 0, PAD_UP | PAD_LEFT, 0,
     0xDC, 0xFF},
    {"Game Gear: the second port shows the link", CONSOLE_GG, TERRITORY_EXPORT, -1, 0, 0, 0, 0xDD,
     0xFF},
    {"Game Gear: the reset button is not wired", CONSOLE_GG, TERRITORY_EXPORT, -1, 0, 0,
     SYSTEM_RESET, 0xDD, 0xFF},
};

class Pads : public Ports, public ::testing::WithParamInterface<PadCase> {};

TEST_P(Pads, ReadAsWired) {
    const PadCase& c = GetParam();
    start(c.console, c.territory);
    // Written after the start, which would otherwise reset the pins again.
    if (c.io_control >= 0) z80_port_write(0x3F, c.io_control);
    pad_input.pad[0] = c.pad0;
    pad_input.pad[1] = c.pad1;
    pad_input.system = c.system;
    EXPECT_EQ(z80_port_read(c.port), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pads, ::testing::ValuesIn(pad_cases), CaseNamedByField());

TEST_F(Ports, MemoryControlBit2TurnsThePadsIntoOpenBus) {
    start(CONSOLE_SMS);
    machine.work_ram[0x1FFF] = 0x3C;
    pad_input.pad[0] = PAD_UP;
    // 0xAF and 0xAB differ only in bit 2, so the change between the two sets of reads comes from
    // that bit alone. The open bus value is the planted 0x3C, as PC is still 0.
    z80_port_write(0x3E, 0xAF);
    EXPECT_EQ(z80_port_read(0xDC), 0x3C);
    EXPECT_EQ(z80_port_read(0xDD), 0x3C);
    z80_port_write(0x3E, 0xAB);
    EXPECT_EQ(z80_port_read(0xDC), 0xFE);
}

TEST_F(Ports, OpenBusReadsTheByteBeforePc) {
    start(CONSOLE_SMS);
    z80_regs.pc = 0x0401;
    EXPECT_EQ(z80_port_read(0x3E), image[0x0400]);
    // The byte before PC is at 0xC100, work RAM offset 0x100, so the open bus goes through the
    // CPU's map and is not tied to ROM.
    z80_regs.pc = 0xC101;
    machine.work_ram[0x100] = 0x99;
    EXPECT_EQ(z80_port_read(0x00), 0x99);
    start(CONSOLE_GG);
    // The same PC as in the first read, yet the Game Gear gives its pull-up value and not the byte
    // from the image.
    z80_regs.pc = 0x0401;
    EXPECT_EQ(z80_port_read(0x3E), 0xFF);
}

TEST_F(Ports, GameGearStartRegionAndDisplay) {
    struct Case {
        uint8_t territory, display;
        int system, expected;
    };
    // START clears bit 7, export sets bit 6 and PAL sets bit 5. Export and PAL with START held is
    // therefore 0x40 + 0x20 = 0x60.
    const Case cases[] = {
        {TERRITORY_EXPORT, DISPLAY_PAL, SYSTEM_START, 0x60},
        {TERRITORY_DOMESTIC, DISPLAY_NTSC, 0, 0x80},
        {TERRITORY_EXPORT, DISPLAY_NTSC, 0, 0xC0},
        {TERRITORY_DOMESTIC, DISPLAY_PAL, SYSTEM_START, 0x20},
    };
    for (const Case& c : cases) {
        start(CONSOLE_GG, c.territory);
        // Set after the start, which chose NTSC; the port must look at the current display on each
        // read.
        machine.display = c.display;
        pad_input.system = c.system;
        EXPECT_EQ(z80_port_read(0x00), c.expected) << c.expected;
    }
}

TEST_F(Ports, GameGearRegistersReadBackAfterReset) {
    start(CONSOLE_GG);
    const std::pair<int, int> after_reset[] = {{1, 0x7F}, {2, 0xFF}, {3, 0x00}, {4, 0xFF},
                                                {5, 0x00}, {6, 0xFF}};
    for (auto [port, value] : after_reset) EXPECT_EQ(z80_port_read(port), value) << port;

    // All five registers get all ones, which shows the bits that do not read back: port 5 returns
    // 0xF8 with its low three bits clear.
    for (int port = 1; port <= 5; port++) z80_port_write(port, 0xFF);
    EXPECT_EQ(z80_port_read(5), 0xF8);
    EXPECT_EQ(z80_port_read(4), 0xFF);
    // Port 4 is the receive side, so a write there must not change what is read.
    z80_port_write(4, 0x12);
    EXPECT_EQ(z80_port_read(4), 0xFF);
    io_reset();
    EXPECT_EQ(z80_port_read(4), 0xFF);
    EXPECT_EQ(z80_port_read(5), 0x00);
}

TEST_F(Ports, GameGearLinkReadBack) {
    start(CONSOLE_GG);
    // Bit 7 comes from the data; each lower bit reads 1 if it is an input and the data bit
    // otherwise. For 0xAA with direction 0x0F that is 0x80 | ((0xAA | 0x0F) & 0x7F) = 0xAF.
    const struct {
        int data, direction, expected;
    } cases[] = {
        {0x00, 0xFF, 0x7F},  // all inputs read 1, bit 7 from the data
        {0x80, 0xFF, 0xFF},
        {0x55, 0x00, 0x55},  // all outputs read the data
        {0xAA, 0x0F, 0xAF},
        {0x00, 0x80, 0x00},  // bit 7 is always the data
    };
    for (const auto& c : cases) {
        z80_port_write(1, c.data);
        z80_port_write(2, c.direction);
        EXPECT_EQ(z80_port_read(1), c.expected) << c.data << " " << c.direction;
    }
}

TEST_F(Ports, GameGearStereoWriteReachesOnlyThePsg) {
    start(CONSOLE_GG);
    z80_port_write(0x06, 0xF0);
    EXPECT_EQ(fake_calls.stereo_writes, std::vector<int>{0xF0});
    // Still the reset value. On the other consoles an even port below 0x40 is the memory control
    // register, so a Game Gear write that fell through would show here.
    EXPECT_EQ(machine.mem_control, 0xAB);
}

TEST_F(Ports, JapaneseConsoleReadsBackTheFmDetectByte) {
    start(CONSOLE_SMS_JP, TERRITORY_DOMESTIC, FM_CORE_A);
    EXPECT_EQ(z80_port_read(0xF2), 0x00);
    z80_port_write(0xF2, 0x03);
    EXPECT_EQ(z80_port_read(0xF2), 0x03);
    z80_port_write(0xF0, 0x30);
    z80_port_write(0xF1, 0x15);
    // In the recorded pairs 0 marks the address port and 1 the data port, in the order of the
    // writes.
    const std::vector<std::pair<int, int>> fm = {{0, 0x30}, {1, 0x15}};
    EXPECT_EQ(fake_calls.fm_writes, fm);
}

TEST_F(Ports, FmTurnsEveryConsoleJapanese) {
    start(CONSOLE_GG, TERRITORY_EXPORT, FM_CORE_A);
    // The set-up replaces the console that was asked for, so the handlers and the pull-up must
    // follow the new one and not the Game Gear given to `start`.
    EXPECT_EQ(machine.console, CONSOLE_SMS_JP);
    EXPECT_EQ(bus_pullup, 0x00);
    EXPECT_EQ(z80_port_read, port_read_ms_jp);
    EXPECT_EQ(z80_port_write, port_write_ms_jp);
    EXPECT_EQ(machine.territory, TERRITORY_EXPORT);
    pad_input.pad[1] = PAD_UP;
    // Player 2's up clears bit 6. A Game Gear does not wire player 2 and would read 0xFF here.
    EXPECT_EQ(z80_port_read(0xDC), 0xBF);  // the Master System pad ports
}

TEST_F(Ports, FmTurnsTheListedGamesDomestic) {
    // The domestic territory needs both a listed checksum and FM switched on: the third row has
    // the checksum without FM, the fourth FM without the checksum, and both stay export.
    const struct {
        uint32_t crc;
        uint8_t fm;
        uint8_t territory;
    } cases[] = {
        {0x679e1676, FM_CORE_A, TERRITORY_DOMESTIC},
        {0xda7762af, FM_CORE_B, TERRITORY_DOMESTIC},
        {0x679e1676, FM_OFF, TERRITORY_EXPORT},
        {0x12345678, FM_CORE_A, TERRITORY_EXPORT},
    };
    for (const auto& c : cases) {
        start(CONSOLE_SMS, TERRITORY_EXPORT, c.fm, c.crc);
        EXPECT_EQ(machine.territory, c.territory) << std::hex << c.crc;
    }
}

TEST_F(Ports, WithoutFmEachConsoleKeepsItsHandlersAndPullUp) {
    const struct {
        uint8_t console;
        int (*read)(int);
        void (*write)(int, int);
        uint8_t pullup;
    } cases[] = {
        {CONSOLE_SMS, port_read_ms, port_write_ms, 0x00},
        {CONSOLE_SMS_JP, port_read_ms_jp, port_write_ms_jp, 0x00},
        {CONSOLE_GG, port_read_gg, port_write_gg, 0xFF},
    };
    for (const auto& c : cases) {
        start(c.console);
        EXPECT_EQ(machine.console, c.console);
        EXPECT_EQ(z80_port_read, c.read);
        EXPECT_EQ(z80_port_write, c.write);
        EXPECT_EQ(bus_pullup, c.pullup);
    }
}

}  // namespace
