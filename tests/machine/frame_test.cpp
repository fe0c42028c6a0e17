// The frame loop: scanlines, line and frame interrupts, the pause NMI,
// frames run without drawing and the cycle budgets of the speed factor.
#include "tests/common/case_name.h"
#include "tests/machine/machine_fixture.h"
#include "tests/machine/test_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <string>

namespace {

constexpr uint8_t DI = 0xF3, HALT = 0x76;

// Report area of the interrupt-counting cartridge.
constexpr int RUNNING = 0x0000, FRAME_IRQS = 0x0001, LINE_IRQS_LAST = 0x0003,
              VCOUNT_FRAME = 0x0005, NMI_COUNT = 0x0006, VCOUNT_LINES = 0x0010;
constexpr int CONFIG_LINE_RELOAD = 0x7FF0, CONFIG_REG1 = 0x7FF1;

int ram16(int offset) { return machine.work_ram[offset] | machine.work_ram[offset + 1] << 8; }

class Frame : public ::testing::Test {
  protected:
    void run(int frames, int skip_render = 0) {
        for (int i = 0; i < frames; i++) machine_run_frame(skip_render);
    }
    TempDir dir;
    std::vector<uint8_t> image;
};

struct IrqCountCase {
    const char* name;
    uint8_t display;
    int line_reload;  // register 10
    int reg1;
    int line_irqs;       // per frame
    int first_vcount;    // V counter seen in the first line interrupt
    int frame_vcount;    // V counter seen in the frame interrupt
};

// Line interrupts are flagged on the lines N, 2N + 1, ... up to the frame
// interrupt's line; each is taken on the next line, where the handler reads
// the V counter.
const IrqCountCase irq_count_cases[] = {
    {"192 lines, every 16th", DISPLAY_NTSC, 15, 0x60, 12, 16, 0xC1},
    {"192 lines, every 8th", DISPLAY_NTSC, 7, 0x60, 24, 8, 0xC1},
    {"192 lines, every 100th", DISPLAY_NTSC, 99, 0x60, 1, 100, 0xC1},
    {"192 lines, reload 0xFF: none", DISPLAY_NTSC, 0xFF, 0x60, 0, 0, 0xC1},
    {"224 lines", DISPLAY_NTSC, 15, 0x70, 14, 16, 0xE1},
    {"240 lines on NTSC", DISPLAY_NTSC, 15, 0x68, 15, 16, 0xF1},
    {"PAL, 192 lines", DISPLAY_PAL, 15, 0x60, 12, 16, 0xC1},
    {"PAL, 224 lines", DISPLAY_PAL, 15, 0x70, 14, 16, 0xE1},
};

class FrameIrqCounts : public Frame, public ::testing::WithParamInterface<IrqCountCase> {};

TEST_P(FrameIrqCounts, CartridgeCountsWhatTheFrameRaises) {
    const IrqCountCase& c = GetParam();
    image = testrom("irq_counts.sms");
    ASSERT_EQ(image.size(), 32768u) << "the interrupt-counting cartridge is built with the tests";
    image[CONFIG_LINE_RELOAD] = uint8_t(c.line_reload);
    image[CONFIG_REG1] = uint8_t(c.reg1);
    boot(image, CONSOLE_SMS, c.display);
    run(2);
    ASSERT_EQ(machine.work_ram[RUNNING], 0xA5);
    int frames_before = ram16(FRAME_IRQS);
    run(10);
    EXPECT_EQ(ram16(FRAME_IRQS) - frames_before, 10);
    EXPECT_EQ(machine.work_ram[LINE_IRQS_LAST], c.line_irqs);
    EXPECT_EQ(machine.work_ram[VCOUNT_FRAME], c.frame_vcount);
    if (c.line_irqs) {
        EXPECT_EQ(machine.work_ram[VCOUNT_LINES], c.first_vcount);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameIrqCounts, ::testing::ValuesIn(irq_count_cases),
                         CaseNamedByField());

TEST_F(Frame, FrameInterruptOffCountsNoFrames) {
    image = testrom("irq_counts.sms");
    image[CONFIG_REG1] = 0x40;  // display on, frame interrupt off
    image[CONFIG_LINE_RELOAD] = 0xFF;  // and no line interrupt to read the status
    boot(image);
    run(5);
    EXPECT_EQ(ram16(FRAME_IRQS), 0);
    EXPECT_EQ(vdp.status & 0x80, 0x80);  // flagged all the same
}

TEST_F(Frame, OneNmiPerPausePress) {
    image = testrom("irq_counts.sms");
    boot(image);
    run(2);
    pad_input.system = SYSTEM_PAUSE;
    run(30);
    EXPECT_EQ(ram16(NMI_COUNT), 1);
    EXPECT_EQ(machine.paused, 1);
    pad_input.system = 0;
    run(1);
    EXPECT_EQ(machine.paused, 0);
    EXPECT_EQ(ram16(NMI_COUNT), 1);
    pad_input.system = SYSTEM_PAUSE;
    run(3);
    EXPECT_EQ(ram16(NMI_COUNT), 2);
    pad_input.system = SYSTEM_PAUSE | SYSTEM_START;
    run(3);
    EXPECT_EQ(ram16(NMI_COUNT), 2);
}

TEST_F(Frame, EveryScanlineStepsTheSound) {
    for (uint8_t display : {DISPLAY_NTSC, DISPLAY_PAL}) {
        image = code_image({DI, HALT});
        boot(image, CONSOLE_SMS, display);
        fake_calls.audio_lines.clear();
        run(1);
        std::vector<int> lines(display == DISPLAY_NTSC ? 262 : 313);
        std::iota(lines.begin(), lines.end(), 0);
        EXPECT_EQ(fake_calls.audio_lines, lines);
        EXPECT_EQ(vdp.line, int(lines.size()));
    }
}

// With every register 0, the reset's line counter of 0 and reload 0 flag a
// line interrupt on each line 0 to 192, and the frame interrupt on 192; each
// flag runs the interrupt delay. Nothing is enabled, so the line stays low.
TEST_F(Frame, InterruptFlagsWithoutEnablesLeaveTheLineLow) {
    image = code_image({DI, HALT});
    boot(image);
    run(1);
    EXPECT_EQ(vdp.line_irq_pending, 1);
    EXPECT_EQ(vdp.frame_irq_pending, 1);
    EXPECT_EQ(vdp.status, 0x80);
    EXPECT_EQ(z80_regs.irq_line, 0);
}

TEST_F(Frame, EnabledFrameInterruptRaisesTheLine) {
    image = code_image({DI, HALT});
    boot(image);
    vdp.regs[1] = 0x20;
    run(1);
    EXPECT_EQ(z80_regs.irq_line, 1);
    z80_port_read(0xBF);
    EXPECT_EQ(z80_regs.irq_line, 0);
}

struct BudgetCase {
    float speed;
    int scanline, delay;
};

const BudgetCase budget_cases[] = {
    {1.0f, 227, 16}, {2.0f, 454, 32}, {1.9f, 431, 30}, {1.5f, 340, 24}, {0.5f, 113, 8},
    {0.1f, 22, 1},
    // No menu or settings file gives these; the CPU runs at its own speed.
    {std::numeric_limits<float>::quiet_NaN(), 227, 16}, {0.0f, 227, 16}, {-2.0f, 227, 16},
    {std::numeric_limits<float>::infinity(), 227, 16},
};

TEST_F(Frame, SpeedFactorScalesBothBudgets) {
    for (const BudgetCase& c : budget_cases) {
        image = code_image({DI, HALT});
        boot(image, CONSOLE_SMS, DISPLAY_NTSC, c.speed);
        EXPECT_EQ(scanline_cycles, c.scanline) << c.speed;
        EXPECT_EQ(irq_delay_cycles, c.delay) << c.speed;

        // A halted CPU runs in 4-cycle steps, so each call ends on the next
        // multiple of 4; 262 scanlines and 194 interrupt delays (193 line
        // flags with reload 0, and the frame flag).
        auto rounded = [](int cycles) { return (cycles + 3) / 4 * 4; };
        int64_t expected = 262 * rounded(c.scanline) + 194 * rounded(c.delay);
        int64_t before = z80_cycles_elapsed();
        run(1);
        EXPECT_EQ(z80_cycles_elapsed() - before, expected) << c.speed;
    }
}

TEST_F(Frame, SkippedFrameFlagsAndSoundsButDrawsNothing) {
    image = code_image({DI, HALT});
    boot(image);
    // Nine sprites on line 20 with the sprite limit on: a drawn frame sets
    // the overflow bit.
    settings.no_sprite_limit = 0;
    vdp.regs[1] = 0x40;  // display on
    vdp.sprite_table_base = 0x3F00;
    for (int i = 0; i < 9; i++) {
        vdp.vram[0x3F00 + i] = 19;
        vdp.vram[0x3F80 + 2 * i] = uint8_t(20 * i);
    }
    vdp.vram[0x3F09] = 0xD0;
    std::memset(test_frame_pixels, 0xEE, sizeof test_frame_pixels);

    fake_calls.audio_lines.clear();
    run(1, 1);
    EXPECT_EQ(vdp.status, 0x80);
    EXPECT_EQ(fake_calls.audio_lines.size(), 262u);
    EXPECT_TRUE(std::all_of(std::begin(test_frame_pixels), std::end(test_frame_pixels),
                            [](uint8_t p) { return p == 0xEE; }));

    run(1, 0);
    EXPECT_EQ(vdp.status & 0x40, 0x40);
    EXPECT_FALSE(std::all_of(std::begin(test_frame_pixels), std::end(test_frame_pixels),
                             [](uint8_t p) { return p == 0xEE; }));
}

TEST_F(Frame, InitResetPowerAndShutdownReachEveryUnit) {
    image = code_image({DI, HALT});
    boot(image);
    EXPECT_EQ(fake_calls.audio_inits, 1);
    EXPECT_EQ(fake_calls.audio_resets, 1);
    machine.work_ram[0] = 0x55;
    vdp.regs[1] = 0x40;
    machine_reset();
    EXPECT_EQ(fake_calls.audio_resets, 2);
    EXPECT_EQ(machine.work_ram[0], 0);
    EXPECT_EQ(vdp.regs[1], 0);
    EXPECT_EQ(z80_cycles_elapsed(), 0);
    machine_power_off();
    machine_shutdown();
    EXPECT_EQ(fake_calls.audio_shutdowns, 1);
}

}  // namespace
