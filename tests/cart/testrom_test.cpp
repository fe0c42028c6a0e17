// The project's machine test cartridges run on the whole machine and report
// through work RAM: interrupt counts and V counter values per frame, the
// pause NMI, Sega mapper banking with cartridge RAM, and (in battery RAM)
// the pad bits read every frame. Their screens say which cartridge runs.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/vdp.h"
#include "machine/video.h"
#include "tests/cart/cart_files.h"
#include "tests/tools/headless_machine.h"

namespace {

// A file that cannot be opened gives an empty vector, not an error, so the caller checks the size.
std::vector<uint8_t> read_testrom(const std::string& name) {
    std::ifstream file(std::string(TOLVERN_TESTROM_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Takes the address as the cartridge sees it, from 0xC000 up; a lower one would index before the
// array.
uint8_t ram(int address) { return machine.work_ram[address - 0xC000]; }
// Low byte first, as the Z80 stores words: 0x0A at 0xC001 and 0 at 0xC002 read as 10.
int ram16(int address) { return ram(address) | ram(address + 1) << 8; }

// Work RAM of irq_counts.asm.
constexpr int RUNNING = 0xC000, FRAME_IRQS = 0xC001, LINE_IRQS_LAST = 0xC003, VCOUNT_FRAME = 0xC005,
              NMI_COUNT = 0xC006, VCOUNT_LINES = 0xC010;
// Offsets of two bytes in the image that the test overwrites before the start, so one cartridge
// serves every case.
constexpr int CONFIG_LINE_RELOAD = 0x7FF0, CONFIG_REG1 = 0x7FF1;

struct InterruptCase {
    const char* name;
    uint8_t line_reload, reg1;
    int pal;
    int frame_irqs;  // after 10 frames
    int line_irqs;   // in each whole frame
    int first_vcount, vcount_step;  // V counter seen by the line handlers
    int frame_vcount;
};

class InterruptCountTest : public ::testing::TestWithParam<InterruptCase> {};

// A line interrupt flagged on line L is raised after the delay run and taken
// at the start of line L + 1, so its handler sees V counter L + 1.
TEST_P(InterruptCountTest, CountsPerFrame) {
    const InterruptCase& c = GetParam();
    std::vector<uint8_t> image = read_testrom("irq_counts.sms");
    ASSERT_EQ(image.size(), 32768u);
    image[CONFIG_LINE_RELOAD] = c.line_reload;
    image[CONFIG_REG1] = c.reg1;
    ScratchDir dir;
    HeadlessGame game;
    game.pal = c.pal;
    ASSERT_EQ(headless_start(dir.write("irq.sms", image).c_str(), game), 1);
    headless_run_frames(10);
    // The program's mark that it got going; without it the counters below mean nothing.
    ASSERT_EQ(ram(RUNNING), 0xA5);
    EXPECT_EQ(ram16(FRAME_IRQS), c.frame_irqs);
    EXPECT_EQ(ram(LINE_IRQS_LAST), c.line_irqs);
    EXPECT_EQ(ram(VCOUNT_FRAME), c.frame_vcount);
    // Compares at most the first eight V counters logged: with a first value and a step of 2,
    // these are 2, 4 and so on to 16.
    for (int i = 0; i < 8 && i < c.line_irqs; i++)
        EXPECT_EQ(ram(VCOUNT_LINES + i), c.first_vcount + i * c.vcount_step) << "line interrupt " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, InterruptCountTest,
    ::testing::Values(InterruptCase{"every_16_lines", 15, 0x60, 0, 10, 12, 16, 16, 193},
                      InterruptCase{"every_other_line", 1, 0x60, 0, 10, 96, 2, 2, 193},
                      InterruptCase{"lines_224", 15, 0x70, 0, 10, 14, 16, 16, 225},
                      InterruptCase{"pal", 15, 0x60, 1, 10, 12, 16, 16, 193}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PauseTest, OneNmiPerPress) {
    ASSERT_EQ(headless_start(TOLVERN_TESTROM_DIR "/irq_counts.sms"), 1);
    headless_run_frames(2);
    pad_input.system = SYSTEM_PAUSE;
    headless_run_frames(20);
    EXPECT_EQ(ram16(NMI_COUNT), 1);
    pad_input.system = 0;
    // A frame with the key up must pass, so that the next press counts as a new one; the release
    // itself adds no NMI.
    headless_run_frames(1);
    EXPECT_EQ(ram16(NMI_COUNT), 1);
    pad_input.system = SYSTEM_PAUSE;
    headless_run_frames(3);
    pad_input.system = 0;
    EXPECT_EQ(ram16(NMI_COUNT), 2);
}

TEST(MapperTest, SegaBankingAndCartridgeRam) {
    ASSERT_EQ(headless_start(TOLVERN_TESTROM_DIR "/mapper.sms"), 1);
    headless_run_frames(3);
    // The results below are read only once this byte is 1, the cartridge's sign that it has run
    // its steps.
    ASSERT_EQ(ram(0xC00F), 1);
    struct Step {
        const char* name;
        int address;
        uint8_t value;
    };
    // The ROM values are 0xB0 plus the number of the bank that shows, so 0xB3 is bank 3.
    const Step steps[] = {
        {"0x8000 after reset shows the first 16 KB", 0xC000, 0xB0},
        {"bank 3 in slot 2", 0xC001, 0xB3},
        {"bank 2 in slot 1", 0xC002, 0xB2},
        {"bank 1 in slot 0 above the first 1 KB", 0xC003, 0xB1},
        {"bank number wraps by the page count", 0xC004, 0xB1},
        {"register store lands in work RAM", 0xC005, 5},
        {"cartridge RAM at 0x8000", 0xC006, 0x5A},
        {"ROM back from register 3", 0xC007, 0xB1},
        {"cartridge RAM kept", 0xC008, 0x5A},
    };
    for (const Step& step : steps) EXPECT_EQ(ram(step.address), step.value) << step.name;
    EXPECT_EQ(cart.save_ram[0], 0x5A);
    EXPECT_EQ(cart.save_ram[0x3FFF], 0xA5);
    EXPECT_EQ(machine.save_ram_used, 1);
}

// Battery RAM of padlog.asm.
constexpr int PADLOG_READINGS = 0x0004, PADLOG_LAST = 0x0006, PADLOG_EVER = 0x0008, PADLOG_LOGGED = 0x000A,
              PADLOG_LOG = 0x0010;

TEST(PadLogTest, BothPadsPortBitsEveryFrameAndEachChange) {
    ASSERT_EQ(headless_start(TOLVERN_TESTROM_DIR "/padlog.sms"), 1);
    // Each row differs from the one before, so each yields one entry in the log; the frames add up
    // to 10, for which 9 or 10 readings are accepted.
    const struct {
        int pad1, pad2, frames;
    } held[] = {
        {0, 0, 3},
        {0, PAD_UP | PAD_BUTTON2, 2},
        {PAD_RIGHT | PAD_BUTTON1, PAD_DOWN | PAD_LEFT, 2},
        {0, PAD_RIGHT | PAD_BUTTON1, 2},
        {0, 0, 1},
    };
    int frames = 0;
    for (const auto& h : held) {
        pad_input.pad[0] = h.pad1;
        pad_input.pad[1] = h.pad2;
        headless_run_frames(h.frames);
        frames += h.frames;
    }
    const uint8_t* sram = cart.save_ram;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sram), 4), "PADS");
    const int readings = sram[PADLOG_READINGS] | sram[PADLOG_READINGS + 1] << 8;
    EXPECT_GE(readings, frames - 1);
    EXPECT_LE(readings, frames);
    // Port 0xDC, port 0xDD: the first reading, then one entry per change.
    const std::vector<std::pair<int, int>> log = {{0xFF, 0xFF}, {0xBF, 0xF7}, {0x67, 0xFE}, {0xFF, 0xF9}, {0xFF, 0xFF}};
    // A pressed key reads as 0. In the second entry, pad 2's up clears bit 6 of port 0xDC, giving
    // 0xBF, and its button 2 clears bit 3 of port 0xDD, giving 0xF7.
    ASSERT_EQ(sram[PADLOG_LOGGED] | sram[PADLOG_LOGGED + 1] << 8, static_cast<int>(log.size()));
    for (size_t i = 0; i < log.size(); i++) {
        EXPECT_EQ(sram[PADLOG_LOG + 2 * i], log[i].first) << "entry " << i;
        EXPECT_EQ(sram[PADLOG_LOG + 2 * i + 1], log[i].second) << "entry " << i;
    }
    EXPECT_EQ(sram[PADLOG_LAST], 0xFF);
    EXPECT_EQ(sram[PADLOG_LAST + 1], 0xFF);
    // Pressed bits are 0, so a running AND keeps them: 0x27 for this port and 0xF0 for the other.
    EXPECT_EQ(sram[PADLOG_EVER], 0xBF & 0x67) << "every bit pressed in some frame";
    EXPECT_EQ(sram[PADLOG_EVER + 1], 0xF7 & 0xFE & 0xF9);
}

// The text the picture shows on name row `row`, spaces around it dropped:
// each 8 x 8 cell read as one-bit rows (lit or black) and matched against the
// font the cartridge loaded, where tile t (plane 0) shows character t + 0x20.
// A cell that matches no tile reads '~'.
std::string text_on_screen_row(int row) {
    static uint8_t rgb[VIDEO_SURFACE_WIDTH * VIDEO_SURFACE_HEIGHT * 3];
    headless_surface_rgb(rgb);
    std::string text;
    for (int column = 0; column < 32; column++) {
        uint8_t cell[8] = {};
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
                const int line = row * 8 + y + frame_bitmap.y_offset;
                const int pixel = column * 8 + x + frame_bitmap.x_offset;
                const uint8_t* p = rgb + 3 * (line * VIDEO_SURFACE_WIDTH + pixel);
                if (p[0] | p[1] | p[2]) cell[y] |= 0x80 >> x;
            }
        }
        char shown = '~';
        for (int tile = 0; tile < 64 && shown == '~'; tile++) {
            bool same = true;
            for (int y = 0; y < 8; y++)
                same = same && vdp.vram[tile * 32 + y * 4] == cell[y];
            if (same) shown = char(0x20 + tile);
        }
        text += shown;
    }
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A newcomer opening one of them sees its name and what it does, not a black
// screen that looks like a broken emulator.
TEST(TestCartridgeScreen, ShowsItsNameAndWhatItDoes) {
    for (const char* name : {"irq_counts", "mapper", "padlog"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(TOLVERN_TESTROM_DIR) + "/" + name + ".sms";
        ASSERT_EQ(headless_start(path.c_str()), 1);
        headless_run_frames(3);
        std::string title = name;
        for (char& c : title)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(text_on_screen_row(9), title + ": A TEST CARTRIDGE");
        for (int row : {12, 14}) {
            const std::string line = text_on_screen_row(row);
            EXPECT_GT(line.size(), 10u) << "row " << row;
            EXPECT_EQ(line.find('~'), std::string::npos) << line;
        }
    }
}

}  // namespace
