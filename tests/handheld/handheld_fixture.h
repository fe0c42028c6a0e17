// Each test starts from a cleared fake and the hardware layer as at start.
#pragma once

#include <gtest/gtest.h>

#include "handheld/hw.h"
#include "tests/handheld/fake_handheld.h"

class HandheldTest : public ::testing::Test {
protected:
    void SetUp() override { fake_handheld_install(); }
    void TearDown() override {
        hw_sound_stop();
        hw_logo_stop();
        static_cast<FakeRecord&>(*fake) = FakeRecord{};
    }

    // hw_init as main calls it, its banner kept off the test's output.
    static int init(int bpp = 8, int ticks_per_second = 1000) {
        testing::internal::CaptureStdout();
        int result = hw_init(ticks_per_second, bpp, 44100, 16, 1, 60, 1);
        testing::internal::GetCapturedStdout();
        return result;
    }

    static uint32_t address_shown() {  // RGB address registers, first copy
        return fake->reg(0x290E) | static_cast<uint32_t>(fake->reg(0x2910)) << 16;
    }
};
