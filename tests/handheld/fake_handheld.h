// A recording stand-in for the handheld's platform: the register window and
// the physical memory as plain memory, a log of register writes, and fake
// devices whose answers a test chooses.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "handheld/hw_platform.h"

struct FakeRegWrite {
    uint32_t offset;
    uint32_t value;
    int width;  // 16 or 32
};

struct FakeDspWrite {
    const void* data;
    size_t bytes;
};

// What a test sets and what the fake records; reset with every install.
struct FakeRecord {
    std::vector<FakeRegWrite> writes;

    // Timer: real time at 7,372,800 Hz from timer_value on, or, when
    // timer_step is nonzero, timer_value and then timer_step more at each read.
    uint32_t timer_value = 0;
    uint32_t timer_step = 0;
    unsigned timer_reads = 0;

    uint32_t fb_phys[2] = {0x01000000, 0x01100000};

    // Device files.
    std::set<std::string> failing_open;
    std::set<uint64_t> failing_mmap;  // /dev/mem offsets; fb devices as 0xFB0 and 0xFB1
    bool failing_fscreeninfo = false;
    std::vector<std::string> events;  // "open /dev/dsp", "close /dev/dsp", "write /dev/dsp", ...
    std::vector<std::pair<unsigned long, int>> dsp_ioctls;
    std::vector<FakeDspWrite> dsp_writes;
    int dsp_granted_rate = 0;  // 0: the rate asked for
    bool dsp_sync_blocks = true;  // SYNC sleeps the frame's playing time
    int dsp_rate = 0;
    std::vector<int> mixer_values;
    bool battery_present = true;
    uint16_t battery_level = 0;

    bool chdir_fails = false;
    std::vector<std::string> chdirs;
    std::vector<std::string> execs;
    int fcloseall_calls = 0;
    unsigned usleep_total = 0;
};

struct FakeHandheld : FakeRecord {
    std::mutex lock;
    // Register window (the timer at 0xA00 is served apart), physical
    // 0x3000000-0x3FFFFFF and the two frame-buffer devices. They keep their
    // addresses for the whole run, so that mappings made in one test stay
    // valid memory in the next.
    alignas(8) uint8_t regs[0x10000];
    std::vector<uint8_t> phys = std::vector<uint8_t>(0x1000000);
    std::vector<uint8_t> fb[2] = {std::vector<uint8_t>(0x25800), std::vector<uint8_t>(0x25800)};

    uint16_t reg(uint32_t offset) const;
    void set_reg(uint32_t offset, uint16_t value);
    // Writes to one register, in order.
    std::vector<uint32_t> writes_to(uint32_t offset) const;
    // Index of an event, or -1.
    int event_index(const std::string& event) const;
    int last_event_index(const std::string& event) const;
    uint8_t* phys_at(uint32_t address) { return &phys[address - 0x3000000]; }
};

// The fake in use, created by the first fake_handheld_install.
extern FakeHandheld* fake;

// A cleared fake, selected as the platform, and the hardware layer's state
// as at process start.
void fake_handheld_install();
