// One clock for everything: the free-running timer at 7,372,800 Hz, usleep,
// the busy reads of the timer and the sync bits, and the time limit.
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "tests/host/host_fixture.h"

namespace {

using Clock = VirtualHandheld;

// Checks that virtual time moves only through the program's own sleeps and waits, and that the
// timer, the sync bits and the time limit all follow it. host_reset puts the clock back to zero
// and takes in the environment settings, so setenv has to come before it. Repeated register reads
// push the clock on in small steps, which is what lets the polling loops here end. counts_after
// turns nanoseconds into timer counts, rounding down; its product fits 64 bits up to about 2,500
// seconds.
constexpr uint64_t counts_after(uint64_t ns) { return ns * 7372800 / 1000000000; }

TEST_F(Clock, UsleepMovesTheTimerAtItsRate) {
    struct Case {
        unsigned microseconds;
        uint32_t counts;
    };
    // One second is 7,372,800 counts; a millisecond 7,372.8.
    const Case cases[] = {{0, 0}, {1000, 7372}, {1000000, 7372800}, {100000, 737280}};
    for (const Case& c : cases) {
        host_reset();
        EXPECT_EQ(hw->usleep(c.microseconds), 0);
        EXPECT_EQ(host_clock_ns(), uint64_t{c.microseconds} * 1000);
        EXPECT_EQ(r32(0xA00), c.counts) << c.microseconds << " us";
        EXPECT_EQ(r32(0xA00), c.counts) << "a second look costs no time";
        // The third read adds 1000 ns: after a 1 ms sleep the clock stands at 1,001,000 ns, or
        // 7380 counts.
        EXPECT_EQ(r32(0xA00), counts_after(uint64_t{c.microseconds} * 1000 + 1000)) << "a third is a wait";
    }
}

TEST_F(Clock, BusyWaitOnTheTimerEndsAfterItsVirtualLength) {
    // As hw_delay_ms waits: until the unsigned difference reaches n counts.
    const uint32_t start = r32(0xA00);
    int reads = 0;
    while (r32(0xA00) - start < 7372 * 50) reads++;
    const uint64_t now = host_clock_ns();
    // 368,600 counts last about 49.99 ms, and the 3000 ns of slack below covers the steps of the
    // last few reads.
    EXPECT_GE(now, 368600 * 1000000000ull / 7372800);
    EXPECT_LT(now, 368600 * 1000000000ull / 7372800 + 3000u);
    EXPECT_GT(reads, 1000) << "each read is a short wait, not a jump";
}

TEST_F(Clock, TimerWrapsAtTwoToThe32AndItsHalvesAgree) {
    const uint64_t wrap_ns = (uint64_t{1} << 32) * 1000000000 / 7372800;  // about 582.5 s
    // Stops 5 ms, or 36,864 counts, before the wrap, so the 10 ms sleep ends about as far beyond
    // it.
    host_clock_advance(wrap_ns - 5000000);
    const uint32_t before = r32(0xA00);
    EXPECT_GT(before, 0xFFFF0000u);
    hw->usleep(10000);
    const uint32_t after = r32(0xA00);
    EXPECT_LT(after, 0x20000u) << "wrapped";
    // Unsigned subtraction works modulo 2^32, so the difference is right across the wrap; each end
    // may be rounded by a count.
    EXPECT_NEAR(static_cast<double>(static_cast<uint32_t>(after - before)), 73728, 1.0) << "10 ms across the wrap";
    // The upper half changes only every 65,536 counts, about 8.9 ms, so a short step between the
    // two reads does not matter here.
    EXPECT_EQ(r16(0xA02), static_cast<uint16_t>(r32(0xA00) >> 16));
}

TEST_F(Clock, SyncBitsFollowTheLcdTimingAndVsyncWaitEnds) {
    // Vertical sync is on for the last 10 of 250 lines of each 1/60 s frame.
    int vsync_reads = 0, reads = 0;
    while (host_clock_ns() < 1000000000ull / 60) {
        if (r16(0x1182) & 0x10) vsync_reads++;
        reads++;
    }
    // 10 of 250 lines is a share of 0.04; the reads are evenly spaced in time, so counting them
    // measures it.
    EXPECT_NEAR(static_cast<double>(vsync_reads) / reads, 10.0 / 250, 0.005);
    // clock_wait_vsync: bit 1 cleared, then it reads 1 again at the next blank.
    w16(0x2846, static_cast<uint16_t>((r16(0x2846) | 0x20) & ~2));
    const uint64_t start = host_clock_ns();
    while ((r16(0x2846) & 2) == 0) {}
    EXPECT_LE(host_clock_ns() - start, 1000000000ull / 60 + 2000);
}

TEST_F(Clock, PllTakesTheValueSetAndPlainRegistersReadBack) {
    EXPECT_EQ(r16(0x912), 0x4904) << "power-on PLL";
    // The PLL is written at 0x910 but read back at 0x912, unlike the plain registers below.
    w16(0x910, 0x3204);
    EXPECT_EQ(r16(0x912), 0x3204);
    w32(0x808, 0xFF8FFFE7);
    EXPECT_EQ(r32(0x808), 0xFF8FFFE7u);
    w16(0x3804, 0x1234);
    EXPECT_EQ(r16(0x3804), 0x1234);
    host_register_set(0x2818, 287);  // a preset for the TV output's line register
    EXPECT_EQ(r16(0x2818), 287);
}

TEST_F(Clock, ThrottledRunTakesAtLeastItsShareOfRealTime) {
    setenv("TOLVERN_HOST_SPEED", "10", 1);
    host_reset();
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    hw->usleep(300000);  // 300 ms of virtual time at ten times real time
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double real_ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
    // 300 ms at ten times real time should take 30 ms; 1 ms is left as slack.
    EXPECT_GE(real_ms, 29.0);
}

using ClockDeathTest = VirtualHandheld;

TEST_F(ClockDeathTest, RunEndsAtTheTimeLimitWithStatusAndMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so its setenv and its exit do not touch the parent.
    EXPECT_EXIT(
        {
            setenv("TOLVERN_HOST_TIMEOUT_MS", "250", 1);
            host_reset();
            for (;;) hw->usleep(10000);
        },
        ::testing::ExitedWithCode(124), "virtual time limit of 250 ms reached");
    // Here only register reads move the clock, so a program stuck polling must reach the limit as
    // well.
    EXPECT_EXIT(
        {
            setenv("TOLVERN_HOST_TIMEOUT_MS", "40", 1);
            host_reset();
            for (;;) r32(0xA00);  // a busy wait that never ends
        },
        ::testing::ExitedWithCode(124), "time limit");
}

TEST_F(Clock, SettingsCanBeCheckedWithoutEndingTheRun) {
    std::string error;
    setenv("TOLVERN_HOST_BATTERY", "700", 1);
    EXPECT_TRUE(host_environment_valid(&error)) << error;
    setenv("TOLVERN_HOST_BATTERY", "7.5", 1);
    EXPECT_FALSE(host_environment_valid(&error));
    EXPECT_EQ(error, "TOLVERN_HOST_BATTERY=\"7.5\": expected a whole number 0 to 65535");
    unsetenv("TOLVERN_HOST_BATTERY");
}

TEST_F(Clock, SpeedIsRefusedWhereTheThrottleWouldOverflow) {
    struct Case {
        const char* value;
        bool valid;
    };
    const Case cases[] = {{"0", true},      {"1", true},        {"0.5", true},    {"0.001", true},
                          {"1000000", true}, {"0.0009", false},  {"1e-11", false}, {"4.9e-324", false},
                          {"1e-300", false}, {"1000001", false}, {"-0.5", false},  {"nan", false},
                          {"inf", false}};
    for (const Case& c : cases) {
        setenv("TOLVERN_HOST_SPEED", c.value, 1);
        std::string error;
        EXPECT_EQ(host_environment_valid(&error), c.valid) << c.value;
        if (!c.valid) {
            EXPECT_EQ(error, std::string("TOLVERN_HOST_SPEED=\"") + c.value +
                                 "\": expected a multiple of real time from 0.001 to 1000000, 0 for as fast as possible");
        }
    }
    unsetenv("TOLVERN_HOST_SPEED");
}

// Real time from a clock of the test's own that moves only when the host
// waits: a busy wait that spins on the timer never sees it move.
uint64_t still_clock_ns;
uint64_t still_clock_waits;
const HostTimeSource still_clock = {
    [] { return still_clock_ns; },
    [](uint64_t ns) {
        still_clock_ns += ns;
        still_clock_waits++;
    },
};

TEST_F(Clock, InRealTimeBusyWaitsSleepAndTheGameLoopsSpinWaits) {
    still_clock_ns = 1000000000;
    still_clock_waits = 0;
    host_clock_inject(&still_clock);
    // hw_delay_ms(20): the waits, not the reads, take the time.
    const uint32_t start = r32(0xA00);
    int reads = 0;
    while (r32(0xA00) - start < 7372 * 20 && reads < 100000) reads++;
    EXPECT_GE(host_clock_ns(), 20000000u);
    EXPECT_LE(reads, 30) << "a read in a busy wait sleeps a millisecond";
    EXPECT_GE(still_clock_waits, 18u);
    // The sound thread pacing a frame by the timer sleeps a tenth as long, so
    // that its frame ends close to its time.
    int sound_reads = 0;
    std::thread sound([&] {
        const uint32_t from = r32(0xA00);
        while (r32(0xA00) - from < 7372 * 5 && sound_reads < 100000) sound_reads++;
    });
    sound.join();
    EXPECT_GE(sound_reads, 45);
    EXPECT_LE(sound_reads, 55);
    // The game loop caught up with the ring: it waits until another thread calls
    // the host, a few milliseconds at most.
    const uint64_t before = host_clock_ns();
    hw->spin_wait();
    EXPECT_GE(host_clock_ns() - before, 1000000u);
    EXPECT_LE(host_clock_ns() - before, 10000000u);
    // Headless, the wait is not seen by the virtual clock.
    host_reset();
    hw->spin_wait();
    EXPECT_EQ(host_clock_ns(), 0u);
}

TEST_F(ClockDeathTest, BadSettingsStopTheRunWithTheirName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        const char* value;
    };
    // A FIFO as the script would block its read for ever.
    std::string folder = ::testing::TempDir() + "hostfifoXXXXXX";
    // mkdtemp replaces the X's in place. A threadsafe death test runs this body again in its
    // child, and the fresh name keeps the two folders apart.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string fifo = folder + "/script";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Case cases[] = {{"TOLVERN_HOST", "fullscreen"},      {"TOLVERN_HOST_SPEED", "fast"},
                          {"TOLVERN_HOST_SPEED", "-1"},        {"TOLVERN_HOST_BATTERY", "70000"},
                          {"TOLVERN_HOST_TIMEOUT_MS", "0"},    {"TOLVERN_HOST_TIMEOUT_MS", "5s"},
                          {"TOLVERN_HOST_INPUT", "/nonexistent/script"}, {"TOLVERN_HOST_INPUT", fifo.c_str()}};
    for (const Case& c : cases) {
        // The message has to contain the variable's name, and status 2 tells a bad setting from
        // the 124 of the time limit.
        EXPECT_EXIT(
            {
                setenv(c.name, c.value, 1);
                host_reset();
            },
            ::testing::ExitedWithCode(2), c.name)
            << c.value;
    }
    // The FIFO goes first, because rmdir removes only an empty folder.
    unlink(fifo.c_str());
    rmdir(folder.c_str());
}

}  // namespace
