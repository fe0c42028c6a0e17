// Start-up, shut-down, clock and memory timings.
#include <linux/soundcard.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "tests/handheld/handheld_fixture.h"

namespace {

using HwDeviceTest = HandheldTest;

TEST_F(HwDeviceTest, TimerUnitComesFromTheFirstCallOnly) {
    init(8, 1000);
    // The 7372800 Hz timer divided by 1000 ticks is 7372.8, cut to 7372. Had the second call
    // counted, 500 ticks would give 14745.
    EXPECT_EQ(hw_timer_unit, 7372);
    init(16, 500);
    EXPECT_EQ(hw_timer_unit, 7372);
}

TEST_F(HwDeviceTest, BannerBackupMixerAndExitHandlerHappenOnce) {
    testing::internal::CaptureStdout();
    hw_init(1000, 8, 44100, 16, 1, 60, 1);
    hw_init(1000, 16, 44100, 16, 1, 60, 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    // Each half of the value is 0x50, or 80, the volume of one channel. The single entry after two
    // calls shows that the second one left the mixer alone.
    EXPECT_EQ(fake->mixer_values, std::vector<int>{0x5050});
    // The backup opens the display registers through 0x808 and closes them again.
    EXPECT_EQ(fake->writes_to(0x808), (std::vector<uint32_t>{0xFF8FFFE7, 0}));
    EXPECT_EQ(fake->writes_to(0xF16), std::vector<uint32_t>{0x830A});
    EXPECT_EQ(fake->writes_to(0xF58), std::vector<uint32_t>{0x100C});
    EXPECT_EQ(fake->usleep_total, 200000u);
}

TEST_F(HwDeviceTest, RgbRingAndLineRegistersFollowTheDepth) {
    struct Case {
        int bpp;
        uint32_t offsets[4];  // from the device's physical start, fb0 then fb1
        uint16_t reg_290c, reg_28da;
    };
    // A screen at 8 bits takes 320 * 240 = 76800 bytes, so each device holds two and the ring has
    // four different buffers. At 16 bits one screen fills a device, so entries 2 and 3 repeat 0
    // and 1.
    const Case cases[] = {
        {8, {0, 0, 76800, 76800}, 320, 0x2AB},
        {16, {0, 0, 0, 0}, 640, 0x4AB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        // Each depth needs a fresh start, since part of the set-up is done by the first hw_init
        // only.
        fake_handheld_install();
        init(c.bpp);
        for (int i = 0; i < 4; i++) {
            // The ring alternates between the devices, so two neighbouring entries never share
            // one.
            int device = i & 1;
            EXPECT_EQ(hw_rgb_layer.phys[i], fake->fb_phys[device] + c.offsets[i]);
            EXPECT_EQ(hw_rgb_layer.virt[i], fake->fb[device].data() + c.offsets[i]);
        }
        EXPECT_EQ(fake->reg(0x290C), c.reg_290c);
        EXPECT_EQ(fake->reg(0x28DA), c.reg_28da);
        for (uint32_t r : {0x28BEu, 0x28BCu, 0x2894u, 0x2892u}) EXPECT_EQ(fake->reg(r), 640);
    }
}

TEST_F(HwDeviceTest, StartShowsTheFirstBuffersAndDrawsIntoTheNext) {
    init(8);
    EXPECT_EQ(address_shown(), fake->fb_phys[0]);
    // Buffer 0 is on show, so drawing starts in buffer 1 and stays unseen until a flip.
    EXPECT_EQ(hw_rgb_layer.index, 1);
    EXPECT_EQ(hw_rgb_layer.current, hw_rgb_layer.virt[1]);
    EXPECT_EQ(static_cast<void*>(hw_rgb_layer.ptr_a), hw_rgb_layer.virt[1]);
    const uint32_t yuv_regs[4] = {0x28A0, 0x28CA, 0x28A8, 0x28D2};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        // An address is held in two 16-bit registers, the low half first and the high half two
        // bytes further on.
        uint32_t shown = fake->reg(yuv_regs[k]) | static_cast<uint32_t>(fake->reg(yuv_regs[k] + 2)) << 16;
        // Each layer owns 0x96000 bytes, split into two buffers of 0x4B000. Layer 1 shows
        // 0x3E3E000 and draws at 0x3E89000; layer 3 ends exactly at 0x4000000, the end of the
        // memory the fake offers.
        EXPECT_EQ(shown, 0x3DA8000u + k * 0x96000u);
        EXPECT_EQ(hw_yuv_layers[k].current, fake->phys_at(0x3DA8000 + k * 0x96000 + 0x4B000));
    }
}

TEST_F(HwDeviceTest, FirstCallSetsTheDisplayDefaults) {
    init(8);
    auto ramp = fake->writes_to(0x295E);
    // The 256 entries take two writes each through the same register, so only the log can show
    // them, not the register's final value. Entry 3 is written as 0x0303 and then 0x0003.
    ASSERT_EQ(ramp.size(), 512u);
    for (uint32_t i = 0; i < 256; i++) {
        EXPECT_EQ(ramp[2 * i], (i << 8) | i);
        EXPECT_EQ(ramp[2 * i + 1], i);
    }
    EXPECT_EQ(fake->reg(0x2902), 0);
    EXPECT_EQ(fake->reg(0x2904), 0);
    EXPECT_EQ(fake->reg(0x2906), 1024);
    EXPECT_EQ(fake->reg(0x2908), 320);
    EXPECT_EQ(fake->reg(0x2880) & (1 << 9), 0) << "cursor hidden";
    EXPECT_EQ(fake->reg(0x2880) & 3, 0) << "YUV layer off";
    EXPECT_EQ(fake->reg(0x28DA) & 3, 3) << "region 1 on";
    // The arrow: inside (2) shows colour 1 (code 0), outline (1) colour 2
    // (code 1), the rest is transparent (code 2).
    const uint8_t* cursor = fake->phys_at(0x3DA4000);
    for (int i = 0; i < 256; i++) {
        // A byte holds four pixels of two bits, the lowest bits first: pixel 5 is in byte 1, bits
        // 2 and 3.
        int code = (cursor[i / 4] >> (2 * (i % 4))) & 3;
        int expected = hw_cursor_arrow[i] == 2 ? 0 : hw_cursor_arrow[i] == 1 ? 1 : 2;
        ASSERT_EQ(code, expected) << i;
    }
}

TEST_F(HwDeviceTest, EightBitStartUploadsTextColours) {
    init(8);
    // Each colour has two words in the shadow, so entry 254 is at 508 and 509 and entry 255 at 510
    // and 511. These two entries are the background and the text colour of the layer's font.
    EXPECT_EQ(hw_palette_shadow[2 * 254], 0);
    EXPECT_EQ(hw_palette_shadow[2 * 254 + 1], 0);
    EXPECT_EQ(hw_palette_shadow[2 * 255], 0xFFFF);
    EXPECT_EQ(hw_palette_shadow[2 * 255 + 1], 255);
    auto words = fake->writes_to(0x295A);
    ASSERT_EQ(words.size(), 512u);
    // The last of the 512 words is the second half of entry 255, which shows that the upload ran
    // through to the end of the palette.
    EXPECT_EQ(words[511], 255u);
}

TEST_F(HwDeviceTest, ClockSpeedAndDividers) {
    init(8);
    struct Case {
        int mhz;
        uint16_t divider_high, pll;
    };
    // 219 and 220 share one PLL word and differ only in the divider, so the pair pins the speed at
    // which the divider changes.
    const Case cases[] = {{144, 0x50, 0x3204}, {200, 0x50, 0x4904}, {219, 0x50, 0x5104}, {220, 0x58, 0x5104}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mhz);
        fake->set_reg(0x924, 0xFF37);
        // Starting from all ones makes each cleared bit visible: 0xFFFF without 0x1C3 leaves
        // 0xFE3C.
        fake->set_reg(0x91C, 0xFFFF);
        hw_set_cpu_speed(c.mhz);
        EXPECT_EQ(fake->reg(0x924), c.divider_high << 8 | 0x37) << "low byte kept";
        EXPECT_EQ(fake->reg(0x910), c.pll);
        EXPECT_EQ(fake->reg(0x91C), 0xFFFF & ~0x1C3) << "dclk bits 6-8 and bits 0-1 cleared";
    }
    fake->set_reg(0x91C, 0);
    clock_set_920_divider(7);
    clock_set_dclk_divider(5);
    // Both dividers share the register, so the second call must keep the bits of the first: 7 plus
    // 5 shifted by 6 is 0x147.
    EXPECT_EQ(fake->reg(0x91C), 7 | 5 << 6);
}

TEST_F(HwDeviceTest, SecondCoreIsStoppedAndHeld) {
    fake->set_reg(0x904, 0xFFFF);
    // Bit 0 is set beforehand to show that it is kept: the stop turns 0x01 into 0x81, and the
    // value ends as 0x83 with bit 1 added.
    fake->set_reg(0x3B48, 0x0001);
    init(8);
    EXPECT_EQ(fake->reg(0x3B42), 0);
    EXPECT_EQ(fake->reg(0x3B46), 0xFFFF);
    // set_reg is not logged, so the front entry is the first write made by the layer itself.
    EXPECT_EQ(fake->writes_to(0x3B48).front(), 0x81u) << "bit 7 set by the stop";
    EXPECT_EQ(fake->reg(0x3B48), 0x83);
    EXPECT_EQ(fake->reg(0x904), 0xFFFE);
}

TEST_F(HwDeviceTest, TweakKeepsTheTimingsFoundBeforeTheFirstGame) {
    init(8);
    fake->set_reg(0x3802, 0x1234);
    fake->set_reg(0x3804, 0xB00F);
    fake->set_reg(0x3808, 0x4321);
    hw_ram_timing_tweak();
    EXPECT_EQ(fake->reg(0x3802), 0x11);
    // Only the top three bits of 0xB00F survive, which is 0xA000, and 0x0630 is put below them.
    // The 0x7000 of the second round keeps 0x6000 in the same way and gives 0x6630.
    EXPECT_EQ(fake->reg(0x3804), 0xA630) << "top three bits kept";
    EXPECT_EQ(fake->reg(0x3808), 0x1CB);
    fake->set_reg(0x3804, 0x7000);
    // A second tweak must not save again, or the shutdown would bring back the tweaked timings
    // instead of those found at first.
    hw_ram_timing_tweak();
    EXPECT_EQ(fake->reg(0x3804), 0x6630);
    EXPECT_EQ(hw_ram_timing_saved.reg_3802, 0x1234);
    EXPECT_EQ(hw_ram_timing_saved.reg_3804, 0xB00F);
    EXPECT_EQ(hw_ram_timing_saved.reg_3808, 0x4321);
    hw_shutdown();
    EXPECT_EQ(fake->reg(0x3802), 0x1234);
    EXPECT_EQ(fake->reg(0x3804), 0xB00F);
    EXPECT_EQ(fake->reg(0x3808), 0x4321);
}

TEST_F(HwDeviceTest, ShutdownWithoutTweakLeavesTimingsAlone) {
    init(8);
    hw_shutdown();
    // The log is checked rather than the values: the fake's registers start at zero, so zeros
    // written by mistake would not show in them.
    for (uint32_t r : {0x3802u, 0x3804u, 0x3808u}) EXPECT_TRUE(fake->writes_to(r).empty()) << r;
}

TEST_F(HwDeviceTest, ShutdownPutsClockAndSavedRegistersBack) {
    // The PLL setting is read at 0x912 but written at 0x910, which is why the check after the
    // shutdown looks at the other register.
    fake->set_reg(0x912, 0x2A04);  // PLL in use at start
    fake->set_reg(0x91C, 0x0123);
    fake->set_reg(0x924, 0x4455);
    // Inside the backup ranges, as the menu program left them (16 bpp).
    fake->set_reg(0x28DA, 0x04AB);
    fake->set_reg(0x2886, 0x0800);
    fake->set_reg(0x2924, 0x0077);
    fake->set_reg(0x290C, 0x0280);
    init(8);
    hw_set_cpu_speed(200);
    // Changed after hw_init took its backup, so the old 0x0077 can only come back from that
    // backup.
    fake->set_reg(0x2924, 0x0001);
    hw_shutdown();
    EXPECT_EQ(fake->reg(0x910), 0x2A04);
    EXPECT_EQ(fake->reg(0x91C), 0x0123);
    EXPECT_EQ(fake->reg(0x924), 0x4455);
    EXPECT_EQ(fake->reg(0x2886), 0x0800);
    EXPECT_EQ(fake->reg(0x2924), 0x0077);
    EXPECT_EQ(fake->reg(0x290C), 0x0280);
    EXPECT_EQ(fake->reg(0x2946), 2);
    EXPECT_EQ(fake->reg(0x2906), 1024);
    // The layer ran at 8 bits with 320 here; the value has to follow the depth of the restored
    // registers, not the depth the program used.
    EXPECT_EQ(fake->reg(0x2908), 640) << "scaled for 16 bits per pixel";
}

TEST_F(HwDeviceTest, ShutdownEndsTheSoundThreadBeforeClosingTheDevice) {
    init(8);
    hw_sound_open(44100, 16, 1, 60);
    // The thread starts out paused, so without this no write would come and the wait below would
    // not end.
    hw_sound_pause(0);
    while (fake->last_event_index("write /dev/dsp") < 0) std::this_thread::yield();
    hw_shutdown();
    int closed = fake->last_event_index("close /dev/dsp");
    // Has to come first: an index of -1 means the device was never closed, and the comparisons
    // after it would say nothing about the order.
    ASSERT_GE(closed, 0);
    EXPECT_LT(fake->last_event_index("write /dev/dsp"), closed);
    EXPECT_LT(fake->last_event_index("sync /dev/dsp"), closed);
    for (int fd : hw_fds) EXPECT_EQ(fd, 0);
    EXPECT_EQ(fake->fcloseall_calls, 1);
}

TEST_F(HwDeviceTest, MenuProgramOnlyByItsPathAfterTheDirectoryChange) {
    init(8);
    hw_shutdown();
    EXPECT_EQ(fake->chdirs, std::vector<std::string>{"/usr/gp2x"});
    // The fake's execl fails and returns, so a second program tried as a fallback would appear in
    // this list.
    EXPECT_EQ(fake->execs, std::vector<std::string>{"/usr/gp2x/gp2xmenu"});

    fake_handheld_install();
    init(8);
    // Set after the install, which clears it. The menu program must not be started when its
    // directory could not be entered.
    fake->chdir_fails = true;
    hw_shutdown();
    EXPECT_TRUE(fake->execs.empty());
}

TEST_F(HwDeviceTest, SoundSettingsReachAnOpenDeviceOnly) {
    init(8);
    // hw_init was given sound settings here too, but with no device open there is nothing to send
    // them to.
    EXPECT_TRUE(fake->dsp_ioctls.empty());
    hw_sound_open(22050, 16, 1, 50);
    // Drops the requests made by the open itself, so the three counted below all come from the
    // later hw_init.
    fake->dsp_ioctls.clear();
    hw_init(1000, 16, 32000, 8, 0, 60, 1);
    ASSERT_EQ(fake->dsp_ioctls.size(), 3u);
    EXPECT_EQ(fake->dsp_ioctls[0], std::make_pair((unsigned long)SNDCTL_DSP_SPEED, 32000));
    EXPECT_EQ(fake->dsp_ioctls[1], std::make_pair((unsigned long)SNDCTL_DSP_SETFMT, 8));
    EXPECT_EQ(fake->dsp_ioctls[2], std::make_pair((unsigned long)SNDCTL_DSP_STEREO, 0));
}

// A device or mapping that is missing: named once on stderr; without every
// mapping the program does not go on.
TEST_F(HwDeviceTest, MissingMappingEndsTheFirstCall) {
    // In this style the child process runs the test program anew instead of going on from a fork,
    // which suits a layer that can have a sound thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* failing_open;
        uint64_t failing_mmap;
        const char* named;
    };
    const Case cases[] = {
        {"/dev/mem", 0, "/dev/mem: open failed"},
        {"/dev/fb0", 0, "/dev/fb0: open failed"},
        {nullptr, 0xC0000000, "/dev/mem: mmap failed"},
        {nullptr, 0xFB1, "/dev/fb1: mmap failed"},
    };
    // What a case does to the fake happens in the child process only, so one failure does not
    // carry over to the next case. An init that returned would exit with 0 and fail the check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        EXPECT_EXIT(
            {
                if (c.failing_open) fake->failing_open.insert(c.failing_open);
                if (c.failing_mmap) fake->failing_mmap.insert(c.failing_mmap);
                init(8);
                std::exit(0);
            },
            testing::ExitedWithCode(EXIT_FAILURE), c.named);
    }
}

TEST_F(HwDeviceTest, MissingMixerIsNamedOnceAndTheProgramGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fake's record is lost with the child process, so the child sums it up in its exit code:
    // 3 if the mixer was tried and got no value, else 4. The pattern is anchored at both ends, so
    // a message repeated by the second init would not match.
    EXPECT_EXIT(
        {
            fake->failing_open.insert("/dev/mixer");
            fake->failing_fscreeninfo = true;
            init(8);
            init(8);
            hw_set_volume(100, 100);
            std::exit(fake->event_index("open /dev/mixer") >= 0 && fake->mixer_values.empty() ? 3 : 4);
        },
        testing::ExitedWithCode(3),
        "^hardware: /dev/mixer: open failed[^\n]*\nhardware: /dev/fb0: FBIOGET_FSCREENINFO "
        "failed[^\n]*\nhardware: /dev/fb1: FBIOGET_FSCREENINFO failed[^\n]*\n$");
}

TEST_F(HwDeviceTest, LaterCallWithoutItsMappingsKeepsTheEarlierOnes) {
    init(8);
    uint8_t* current = hw_rgb_layer.current;
    // Set only after the first init, whose mappings therefore exist; just the later call meets the
    // failure.
    fake->failing_mmap.insert(0x3000000);
    testing::internal::CaptureStderr();
    // A later call reports the failure by its result, whereas the first call would end the
    // program.
    EXPECT_EQ(hw_init(1000, 16, 44100, 16, 1, 60, 1), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(hw_rgb_layer.current, current);
    EXPECT_EQ(fake->reg(0x290C), 320) << "nothing set up at 16 bpp";
    // A flip shows the buffer that was being drawn, number 1, so the address register changes only
    // if the old register mapping still works.
    hw_flip(0);
    EXPECT_EQ(address_shown(), hw_rgb_layer.phys[1]) << "registers still reached";
}

}  // namespace
