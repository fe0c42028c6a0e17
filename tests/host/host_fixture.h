// A fresh virtual handheld per test, driven through its platform table as the
// hardware layer drives the device.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "handheld/hw_platform.h"
#include "host/host.h"

// Gives each test a host put back to its starting state, and short register accessors that go
// through the platform table. Set-up and tear-down both clear the environment before the reset, so
// that no script or setting from one test reaches the next. A derived SetUp must call this one
// before it touches a register.
class VirtualHandheld : public ::testing::Test {
protected:
    const HwPlatform* hw = host_platform();

    static void clear_environment() {
        for (const char* name : {"TOLVERN_HOST_SPEED", "TOLVERN_HOST_INPUT", "TOLVERN_HOST_SNAPSHOT",
                                 "TOLVERN_HOST_WAV", "TOLVERN_HOST_BATTERY", "TOLVERN_HOST_TIMEOUT_MS"})
            unsetenv(name);
        setenv("TOLVERN_HOST", "headless", 1);
    }
    void SetUp() override {
        clear_environment();
        host_reset();
    }
    void TearDown() override {
        clear_environment();
        host_reset();
    }

    uint16_t r16(uint32_t offset) { return hw->reg_read16(nullptr, offset); }
    void w16(uint32_t offset, uint16_t value) { hw->reg_write16(nullptr, offset, value); }
    uint32_t r32(uint32_t offset) { return hw->reg_read32(nullptr, offset); }
    void w32(uint32_t offset, uint32_t value) { hw->reg_write32(nullptr, offset, value); }
    void set_bits(uint32_t offset, uint16_t bits) { w16(offset, static_cast<uint16_t>(r16(offset) | bits)); }
    void clear_bits(uint32_t offset, uint16_t bits) { w16(offset, static_cast<uint16_t>(r16(offset) & ~bits)); }

    // mkdtemp replaces the X's in place, so the pattern has to be a writable string; if it fails,
    // the test gets the common temporary folder.
    static std::string temporary_folder() {
        std::string pattern = ::testing::TempDir() + "hostXXXXXX";
        return mkdtemp(pattern.data()) != nullptr ? pattern : ::testing::TempDir();
    }
};
