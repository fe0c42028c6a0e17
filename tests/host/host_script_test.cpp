// The input script: buttons held over virtual time, as the hardware layer
// reads them from the GPIO registers, and the lines it refuses.
#include <fcntl.h>
#include <linux/joystick.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/host/host_fixture.h"

namespace {

// Feeds small scripts to the host and checks what comes back through the emulated registers and
// the fake joystick. A test loads its text with host_script_load, moves virtual time forward with
// at_ms and compares buttons() with the bits due at that moment. The clock and the script in force
// belong to the host, not to the fixture, so the order of calls within a test matters.
class InputScript : public VirtualHandheld {
protected:
    // The pad word as the hardware layer reads it (without its diagonal fix).
    uint32_t buttons() {
        // The inputs are active low, so the final ~ turns a held button into a 1. Bits 0-7 come
        // from 0x1198, 8-15 from the high byte of 0x1184 and 16-31 from 0x1186. With START alone
        // held, the masked 0x1184 is 0xFE00 and the result 1 << 8.
        const uint32_t d = r16(0x1198) & 0xFF;
        return ~(d | (r16(0x1184) & 0xFF00u) | static_cast<uint32_t>(r16(0x1186)) << 16);
    }
    // Turns an absolute time into a step. The subtraction is unsigned, so a time already past
    // would wrap to a huge step: calls must go forward.
    void at_ms(uint64_t ms) { host_clock_advance(ms * 1000000 - host_clock_ns()); }
};

TEST_F(InputScript, HeldButtonsFollowTheVirtualClock) {
    std::string error;
    ASSERT_TRUE(host_script_load(
        "# a comment, then a blank line\n"
        "\n"
        "0 START\n"
        "100\n"
        "250 b Right   # names in any case\n"
        "400 UPLEFT\n"
        "500 CLICK VOLUP VOLDOWN A X Y L R SELECT\n"
        "600 UP DOWN LEFT DOWNLEFT DOWNRIGHT UPRIGHT\n",
        &error))
        << error;
    struct Case {
        uint64_t ms;
        uint32_t held;
    };
    // Times ascend for at_ms; 99/100 and 249/250 pin the change to the exact millisecond. A line
    // replaces the whole set held, so a bare "100" releases START. 0xBD is bits 0, 2, 3, 4, 5 and
    // 7: a diagonal has its own bit instead of setting two directions.
    const Case cases[] = {
        {0, 1u << 8},        {99, 1u << 8},       {100, 0},
        {249, 0},            {250, 1u << 13 | 1u << 6},
        {400, 1u << 1},      {500, 1u << 27 | 1u << 23 | 1u << 22 | 1u << 12 | 1u << 14 | 1u << 15 | 1u << 10 | 1u << 11 | 1u << 9},
        {600, 0xBD},
    };
    for (const Case& c : cases) {
        at_ms(c.ms);
        EXPECT_EQ(buttons(), c.held) << "at " << c.ms << " ms";
    }
    // The test's own buttons add to the script's.
    host_buttons_hold(1u << 8);
    EXPECT_EQ(buttons(), 0xBDu | 1u << 8);
}

TEST_F(InputScript, NoButtonsReadAsTheInactiveLevel) {
    EXPECT_EQ(r16(0x1198), 0xFFFF);
    EXPECT_EQ(r16(0x1184) & 0xFF00, 0xFF00);
    EXPECT_EQ(r16(0x1186), 0xFFFF);
}

TEST_F(InputScript, BadLinesAreRefusedWithTheirNumberAndChangeNothing) {
    std::string error;
    // In force from time 0, so a refused text that cleared it would show in the check after the
    // loop.
    ASSERT_TRUE(host_script_load("0 A\n", &error));
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"10 START\n5 A\n", "line 2: times must not go back"},
        {"soon START\n", "line 1: a line starts with a time"},
        {"-5 START\n", "line 1: a line starts with a time"},
        {"10 JUMP\n", "line 1: unknown button \"JUMP\""},
        {"\n10 snapshot ../escape.png\n", "line 2: snapshot takes one file name"},
        {"10 snapshot\n", "line 1: snapshot takes"},
        {"10 snapshot a/b.png\n", "line 1: snapshot takes"},
        {"10 close now\n", "line 1: close takes nothing more"},
        {"10 js8 button 0 1\n", "line 1: expected js<0-7>"},
        {"10 js0 button 0 2\n", "line 1: expected js<0-7>"},
        {"10 js0 axis 1 40000\n", "line 1: expected js<0-7>"},
        {"10 js0 wobble 1 1\n", "line 1: expected js<0-7>"},
        {"10 js0 unplug now\n", "line 1: expected js<0-7>"},
        {"joystick 8 4 2 Pad\n", "line 1: expected joystick <0-7>"},
        {"joystick 0 4 2\n", "line 1: expected joystick <0-7>"},
        {"10 " + std::string(1100, 'A') + "\n", "line 1: line too long"},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(host_script_load(c.text, &error)) << c.text;
        // A match at position 0 only, so the expected text may be just the beginning of the
        // message.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
    }
    EXPECT_EQ(buttons(), 1u << 12) << "the script in force stays";
    // The first line is valid alone; the bad second line must keep it from taking effect.
    ASSERT_FALSE(host_script_load("joystick 0 4 2 Pad\n10 JUMP\n", &error));
    EXPECT_LT(hw->open("/dev/input/js0", O_RDONLY), 0) << "a refused script declares nothing";
}

TEST_F(InputScript, FakeJoystickMovesOnTheClock) {
    std::string error;
    ASSERT_TRUE(host_script_load("joystick 0 4 2 Script Pad\n20 js0 button 2 1\n30 js0 axis 1 -32767\n", &error))
        << error;
    const int fd = hw->open("/dev/input/js0", O_RDONLY);
    ASSERT_GE(fd, 0);
    // One initial event for each of the 4 + 2 controls; left unread, they would come before the
    // scripted ones.
    js_event events[6];
    EXPECT_EQ(hw->read(fd, events, sizeof events), static_cast<ssize_t>(sizeof events));  // initial state
    at_ms(25);
    js_event event{};
    ASSERT_EQ(hw->read(fd, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    EXPECT_EQ(event.type, JS_EVENT_BUTTON);
    EXPECT_EQ(event.number, 2);
    EXPECT_EQ(event.value, 1);
    // With nothing pending the read must fail, not block, although the descriptor was opened
    // without O_NONBLOCK.
    EXPECT_LT(hw->read(fd, &event, sizeof event), 0) << "the axis moves only at 30 ms";
    at_ms(30);
    ASSERT_EQ(hw->read(fd, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    EXPECT_EQ(event.type, JS_EVENT_AXIS);
    EXPECT_EQ(event.value, -32767);
}

TEST_F(InputScript, ClosingCyclesTheQuitKeysPollByPoll) {
    std::string error;
    ASSERT_TRUE(host_script_load("0 A\n5 close\n", &error));
    at_ms(5);
    const uint32_t l_r = 1u << 10 | 1u << 11, select_start = 1u << 9 | 1u << 8;
    // A is still scripted but absent here: the close overrides it. The ninth poll is back at L and
    // R.
    const uint32_t expected[] = {l_r, l_r, l_r, l_r, 0, select_start, 0, select_start, l_r};
    // The clock stands still, so each buttons() call is itself the step; an extra call would shift
    // the sequence.
    for (uint32_t held : expected) EXPECT_EQ(buttons(), held);
}

using InputScriptDeathTest = InputScript;

// A clock the test moves by itself; the host's waits on it last a real
// millisecond and move nothing.
std::atomic<uint64_t> test_clock_ns;
const HostTimeSource test_clock = {
    [] { return test_clock_ns.load(); },
    [](uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); },
};

// In real time (a window) a close ends the program 3 s later if it still
// runs, whatever it does: busy on the timer, as a rescan is between files, or
// making no call at all; it reads no buttons either way.
TEST_F(InputScriptDeathTest, ThreeSecondsAfterACloseInRealTimeTheProgramIsEnded) {
    // Runs the child as a fresh process instead of continuing from a fork, which would carry over
    // only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr uint64_t ms = 1000000;
    // The close at 100 ms sets the end at 3100 ms. Exit code 0 and the closing $ rule out the
    // fallback exit(3) and its "not ended" line.
    EXPECT_EXIT(
        {
            test_clock_ns = 0;
            host_clock_inject(&test_clock);
            std::string error;
            if (!host_script_load("100 close\n", &error)) std::abort();
            test_clock_ns = 100 * ms;
            buttons();  // the close takes effect
            test_clock_ns = 3099 * ms;
            for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
                 std::chrono::steady_clock::now() < end;)
                r32(0xA00);
            std::fprintf(stderr, "still running at 2.999 s\n");
            test_clock_ns = 3100 * ms;
            std::this_thread::sleep_for(std::chrono::seconds(2));
            std::fprintf(stderr, "not ended\n");
            std::exit(3);
        },
        ::testing::ExitedWithCode(0),
        "still running at 2.999 s\ntolvern host: the program still ran 3 s after the window was closed: ended\n$");
}

}  // namespace
