// USB joysticks through the Linux joystick interface of the virtual handheld.
#include <algorithm>
#include <string>
#include <vector>

#include "frontend/input.h"
#include "frontend/run_state.h"
#include "frontend/settings.h"
#include "frontend/usbjoy.h"
#include "host/host.h"
#include "machine/machine.h"
#include "tests/frontend/joystick_fixture.h"

namespace {

using Joystick = JoystickTest;

// The members stand in the order of the direction numbers 0 to 3, which directions() relies on
// when it fills them by position. Opposite directions can both be 1.
struct Directions {
    int up, down, left, right;
    bool operator==(const Directions&) const = default;
};

Directions directions(UsbJoystick* joy) {
    return {usbjoy_direction(0, joy), usbjoy_direction(1, joy), usbjoy_direction(2, joy),
            usbjoy_direction(3, joy)};
}

// Reads until nothing is pending (a read takes at most 32 events).
void drain(UsbJoystick* joy) {
    // A joystick with 255 buttons and 2 axes has 257 initial events, so one read of 32 is far from
    // enough. The last call, which finds nothing, matters too: it lets go of buttons pressed and
    // released within one read. A result of -1 also ends the loop.
    while (usbjoy_update(joy) > 0) {
    }
}

// Gives the numbers in ascending order, which the expected lists must follow. It asks only for
// numbers below the count, so the -1 for an invalid number cannot pass for a held button.
std::vector<int> held_buttons(UsbJoystick* joy) {
    std::vector<int> held;
    for (int i = 0; i < usbjoy_button_count(joy); i++)
        if (usbjoy_button(i, joy) != 0) held.push_back(i);
    return held;
}

TEST_F(Joystick, OpenedJoystickDescribesItselfAndTheModuleLoadsOnce) {
    UsbJoystick* joy = open_joystick(0, 12, 2, "Test Pad");
    ASSERT_NE(joy, nullptr);
    EXPECT_STREQ(usbjoy_name(joy), "Test Pad");
    EXPECT_STREQ(usbjoy_path(joy), "/dev/input/js0");
    EXPECT_EQ(usbjoy_button_count(joy), 12);
    EXPECT_EQ(usbjoy_axis_count(joy), 2);
    EXPECT_EQ(held_buttons(joy), std::vector<int>{});
    EXPECT_EQ(directions(joy), (Directions{0, 0, 0, 0}));
    EXPECT_STREQ(usbjoy_path(open_joystick(2, 1, 0)), "/dev/input/js2");

    // Numbers for usbjoy_open count from 1, so 0 and -1 are out of range while 5 would be js4,
    // which is not plugged in.
    for (int n : {0, -1, 5, ABSENT_JOYSTICK + 1})
        EXPECT_EQ(usbjoy_open(n), nullptr) << n;
    const std::vector<std::string> commands = host_commands();
    // Two successful opens and four refused ones came before this, yet the command may appear only
    // once.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "system insmod joydev"), 1)
        << "the first open of the run loads the module, no other";
}

TEST_F(Joystick, NoJoystickAnswersMinusOneOrNothing) {
    EXPECT_EQ(usbjoy_update(nullptr), -1);
    EXPECT_EQ(usbjoy_direction(0, nullptr), -1);
    EXPECT_EQ(usbjoy_button(0, nullptr), -1);
    EXPECT_EQ(usbjoy_name(nullptr), nullptr);
    EXPECT_EQ(usbjoy_path(nullptr), nullptr);
    // The counts answer 0 and not -1, so a loop over the buttons of a missing joystick simply does
    // not run.
    EXPECT_EQ(usbjoy_button_count(nullptr), 0);
    EXPECT_EQ(usbjoy_axis_count(nullptr), 0);
    EXPECT_EQ(usbjoy_close(nullptr), -1);
    EXPECT_EQ(usbjoy_highest_held(nullptr), -1);
}

TEST_F(Joystick, StateHeldAtOpenArrivesWithTheFirstRead) {
    ASSERT_TRUE(host_joystick_add(1, "Held", 8, 2));
    // Set before the open, so the values can reach the joystick only through the initial events
    // that the Linux interface queues for each new reader.
    host_joystick_button(1, 6, 1);
    host_joystick_axis(1, 1, 20000);
    // The host's index 1 is number 2 here, as the device files count from 0 and usbjoy_open from
    // 1.
    UsbJoystick* joy = usbjoy_open(2);
    ASSERT_NE(joy, nullptr);
    EXPECT_EQ(usbjoy_button(6, joy), 0) << "nothing read yet";
    // The result is in bytes, not events.
    EXPECT_EQ(usbjoy_update(joy), 10 * USBJOY_EVENT_BYTES)
        << "the initial state of 8 buttons and 2 axes";
    EXPECT_EQ(held_buttons(joy), std::vector<int>{6});
    EXPECT_EQ(directions(joy), (Directions{0, 1, 0, 0}));
    EXPECT_EQ(usbjoy_update(joy), 0) << "nothing pending";
    EXPECT_EQ(usbjoy_read_failed(joy), 0) << "which is no failure";
    EXPECT_EQ(usbjoy_close(joy), 0);
}

// The sign of an axis value only ever sets a direction, and 0 alone clears the pair. So -32767
// followed by 32767 leaves up and down both at 1, and a later 0 releases both.
TEST_F(Joystick, AxisSequences) {
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> moves; // axis, value
        Directions after;
    } cases[] = {
        {"up", {{1, -32767}}, {1, 0, 0, 0}},
        {"up, then straight to down: both stay", {{1, -32767}, {1, 32767}}, {1, 1, 0, 0}},
        {"until the axis reports 0", {{1, -32767}, {1, 32767}, {1, 0}}, {0, 0, 0, 0}},
        {"no dead zone", {{0, -1}}, {0, 0, 1, 0}},
        {"right, released", {{0, 5}, {0, 0}}, {0, 0, 0, 0}},
        {"left and right both", {{0, -32768}, {0, 32767}}, {0, 0, 1, 1}},
        {"axis 0 at 0 leaves up and down", {{1, 100}, {0, 0}}, {0, 1, 0, 0}},
        {"down and left", {{1, 1}, {0, -1}}, {0, 1, 1, 0}},
        {"other axes are ignored", {{2, -32767}, {3, 32767}}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsbJoystick* joy = open_joystick(0, 4, 4);
        // Takes in the initial state of 4 buttons and 4 axes, so each read in the loop below
        // brings just the one move.
        usbjoy_update(joy);
        for (const auto& [axis, value] : c.moves) {
            host_joystick_axis(0, axis, value);
            // Every move needs a read of its own. Had a move and its release come in one read, the
            // direction would still read as held afterwards.
            EXPECT_GT(usbjoy_update(joy), 0);
        }
        EXPECT_EQ(directions(joy), c.after);
        EXPECT_EQ(usbjoy_direction(4, joy), -1);
        EXPECT_EQ(usbjoy_direction(-1, joy), -1);
    }
}

// Three ranges are told apart. Buttons 0 to 31 have a kept state, numbers from 32 up to the count
// are valid but read 0 even while pressed, and numbers outside the count read -1. With 64 buttons,
// 31 reads 1, 40 reads 0 and 64 reads -1.
TEST_F(Joystick, ButtonNumbersBeyondTheKeptStatesReadAsReleased) {
    const struct {
        const char* name;
        int count, pressed, asked, reads;
    } cases[] = {
        {"a button", 12, 3, 3, 1},
        {"another button", 12, 3, 4, 0},
        {"the last kept state", 64, 31, 31, 1},
        {"button 32", 64, 32, 32, 0},
        {"button 40", 64, 40, 40, 0},
        {"button 254 of 255", 255, 254, 254, 0},
        {"beyond the count", 64, 40, 64, -1},
        {"beyond the count of 255", 255, 254, 255, -1},
        {"below 0", 12, 3, -1, -1},
        {"a huge number", 12, 3, 0x7FFFFFFF, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsbJoystick* joy = open_joystick(0, c.count, 2);
        drain(joy);
        host_joystick_button(0, c.pressed, 1);
        drain(joy);
        EXPECT_EQ(usbjoy_button(c.asked, joy), c.reads);
        // A press without a kept state must not end up in another button's state or in a
        // direction, so everything is looked at, not only the number asked.
        if (c.pressed >= USBJOY_BUTTONS_KEPT) {
            EXPECT_EQ(held_buttons(joy), std::vector<int>{}) << "the event changed nothing";
            EXPECT_EQ(directions(joy), (Directions{0, 0, 0, 0}));
        }
    }
}

TEST_F(Joystick, EventCutShortIsCompletedByTheNextRead) {
    // An event of the Linux interface takes 8 bytes. Sizes below 8 split each event, 9 and 13 end
    // a read inside a later one, and 255 exceeds the 144 bytes of all 18 events.
    for (size_t piece : {1, 3, 5, 7, 8, 9, 13, 255}) {
        SCOPED_TRACE(piece);
        faults().read_piece = piece;
        UsbJoystick* joy = open_joystick(0, 12, 2);
        host_joystick_button(0, 2, 1);
        host_joystick_axis(0, 0, -32767);
        host_joystick_button(0, 9, 1);
        host_joystick_button(0, 2, 0);
        const int events = 12 + 2 + 4; // the initial state, then four changes
        int read = 0;
        // One byte at a time takes 144 reads. The limit of 200 leaves room for that and still ends
        // the loop if bytes go missing.
        for (int reads = 0; reads < 200 && read < events * USBJOY_EVENT_BYTES; reads++)
            read += std::max(usbjoy_update(joy), 0);
        EXPECT_EQ(read, events * USBJOY_EVENT_BYTES);
        usbjoy_update(joy);  // a press let go within the last read reads let go now
        EXPECT_EQ(held_buttons(joy), std::vector<int>{9});
        EXPECT_EQ(directions(joy), (Directions{0, 0, 1, 0}));
    }
}

// A flick shorter than the time between two reads: its press and release
// come in one read. It reads pressed once, then let go; what is still held
// stays held.
TEST_F(Joystick, APressLetGoWithinOneReadReadsPressedUntilTheNextRead) {
    const struct {
        const char* name;
        bool button;  // else an axis
        int number, press, release;
        std::vector<int> buttons_then;
        Directions directions_then;
    } cases[] = {
        {"button 3", true, 3, 1, 0, {3}, {0, 0, 0, 0}},
        {"stick up", false, 1, -32767, 0, {}, {1, 0, 0, 0}},
        {"stick right", false, 0, 32767, 0, {}, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsbJoystick* joy = open_joystick(0, 12, 2);
        // Shows that the delayed release touches only what was let go: this button must stay held
        // through both reads.
        host_joystick_button(0, 5, 1);  // held throughout
        usbjoy_update(joy);
        if (c.button) {
            // Both events are queued before the next read, which makes them arrive together.
            host_joystick_button(0, c.number, c.press);
            host_joystick_button(0, c.number, c.release);
        } else {
            host_joystick_axis(0, c.number, c.press);
            host_joystick_axis(0, c.number, c.release);
        }
        EXPECT_GT(usbjoy_update(joy), 0);
        std::vector<int> buttons = c.buttons_then;
        buttons.push_back(5);
        // held_buttons lists in ascending order, so {3} with 5 added must be {3, 5}.
        std::sort(buttons.begin(), buttons.end());
        EXPECT_EQ(held_buttons(joy), buttons);
        EXPECT_EQ(directions(joy), c.directions_then);
        // This read brings no event and returns 0, yet it is the one that carries out the pending
        // release.
        EXPECT_EQ(usbjoy_update(joy), 0) << "nothing pending";
        EXPECT_EQ(held_buttons(joy), std::vector<int>{5});
        EXPECT_EQ(directions(joy), (Directions{0, 0, 0, 0}));
    }
}

TEST_F(Joystick, DescriptorZeroIsAnOpenJoystick) {
    // open may return 0 when that descriptor is free, so success has to mean 0 or above. The same
    // holds on closing, which is why the test ends by checking that 0 really was closed.
    faults().open_as_zero = true;
    ASSERT_TRUE(host_joystick_add(0, "Zero", 6, 2));
    UsbJoystick* joy = usbjoy_open(1);
    ASSERT_NE(joy, nullptr) << "descriptor 0 is a valid open";
    EXPECT_EQ(joy->fd, 0);
    EXPECT_STREQ(usbjoy_name(joy), "Zero");
    EXPECT_EQ(usbjoy_button_count(joy), 6);
    host_joystick_button(0, 5, 1);
    usbjoy_update(joy);
    EXPECT_EQ(usbjoy_button(5, joy), 1);
    EXPECT_EQ(usbjoy_close(joy), 0);
    EXPECT_TRUE(faults().zero_closed);
}

// Unplugged with a button and the stick held, the joystick never reports
// their release: a failing read releases everything, nothing pending does not.
TEST_F(Joystick, FailingReadsReleaseEverything) {
    UsbJoystick* joy = open_joystick(0, 12, 2);
    host_joystick_button(0, 7, 1);
    host_joystick_axis(0, 1, -32767);
    host_joystick_axis(0, 0, 32767);
    usbjoy_update(joy);
    EXPECT_EQ(usbjoy_update(joy), 0) << "nothing pending";
    EXPECT_EQ(usbjoy_read_failed(joy), 0);
    EXPECT_EQ(held_buttons(joy), std::vector<int>{7});
    EXPECT_EQ(directions(joy), (Directions{1, 0, 0, 1}));
    faults().reads_fail = true;
    // The release happens while reads fail, so the joystick cannot learn of it from an event. The
    // button must come up because of the failure itself.
    host_joystick_button(0, 7, 0);
    // A failing read returns 0 just like one with nothing pending, and only usbjoy_read_failed
    // tells the two apart. The next successful read clears that mark.
    EXPECT_EQ(usbjoy_update(joy), 0);
    EXPECT_EQ(usbjoy_read_failed(joy), 1);
    EXPECT_EQ(held_buttons(joy), std::vector<int>{});
    EXPECT_EQ(directions(joy), (Directions{0, 0, 0, 0}));
    faults().reads_fail = false;
    EXPECT_GT(usbjoy_update(joy), 0) << "plugged in again";
    EXPECT_EQ(usbjoy_read_failed(joy), 0);
    EXPECT_EQ(held_buttons(joy), std::vector<int>{});
}

TEST_F(Joystick, WaitButtonGivesTheHighestPressedOrGivesUp) {
    plug_joystick(0, 12, 2);
    // All three presses fall due together after 200 ms and the highest is neither first nor last,
    // so 10 cannot come from the order of arrival.
    act_from_now({{200, "js0 button 4 1"}, {200, "js0 button 10 1"}, {200, "js0 button 2 1"}});
    const uint64_t start = host_clock_ns();
    EXPECT_EQ(usbjoy_wait_button(0), 10);
    EXPECT_GE(host_clock_ns() - start, 200'000'000u) << "it waited for the press";

    // Unlike usbjoy_open, this function takes an index from 0 up to FRONT_JOYSTICKS - 1.
    EXPECT_EQ(usbjoy_wait_button(1), -1) << "no joystick there";
    EXPECT_EQ(usbjoy_wait_button(-1), -1);
    EXPECT_EQ(usbjoy_wait_button(FRONT_JOYSTICKS), -1);
    plug_joystick(1, 0, 2);
    // No press could ever come from it, so the wait has to end by itself.
    EXPECT_EQ(usbjoy_wait_button(1), -1) << "a joystick without buttons";
    plug_joystick(2, 12, 2);
    faults().reads_fail = true;
    EXPECT_EQ(usbjoy_wait_button(2), -1) << "unplugged while waiting";
}

// A player on a USB joystick: its axes give the directions, its buttons by
// the numbers in the player's keys give the pad buttons and the pause.
TEST_F(Joystick, JoystickPlayersIntoPadBits) {
    const struct {
        const char* name;
        std::vector<std::string> actions; // joystick 0 is player 1's, 1 player 2's
        int pad1, pad2, system;
    } cases[] = {
        {"nothing", {}, 0, 0, 0},
        {"directions from the axes",
         {"js0 axis 0 -1", "js0 axis 1 32767", "js1 axis 0 9"},
         PAD_LEFT | PAD_DOWN,
         PAD_RIGHT,
         0},
        {"buttons by their numbers",
         {"js0 button 3 1", "js0 button 5 1", "js1 button 4 1"},
         PAD_BUTTON1 | PAD_BUTTON2,
         PAD_BUTTON1,
         0},
        {"other buttons do nothing",
         {"js0 button 4 1", "js1 button 3 1", "js1 button 5 1"},
         0,
         0,
         0},
        {"player 1's pause", {"js0 button 7 1"}, 0, 0, SYSTEM_PAUSE},
        {"player 2's pause does nothing", {"js1 button 6 1"}, 0, 0, 0},
        {"a number beyond the kept states reads as released", {"js1 button 200 1"}, 0, 0, 0},
    };
    start_machine(testrom_path("demo"));
    settings.player_count = 2;
    // The first value is the joystick's number counted from 1, so player 1 uses js0 and player 2
    // js1. Player 2's button 2 is set to 200, which is valid on a 255-button joystick but has no
    // kept state.
    settings.players[0] = {1, 1, 0, 0, 0, 0, /* button 2 */ 5, /* button 1 */ 3, /* pause */ 7};
    settings.players[1] = {2, 1, 0, 0, 0, 0, 200, 4, 6};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unplug_all();
        // Joysticks are plugged in anew and their initial events drained for each case, so
        // poll_input sees only this case's actions.
        drain(plug_joystick(0, 16, 2));
        drain(plug_joystick(1, 255, 2));
        std::vector<std::pair<int, std::string>> lines;
        for (const std::string& action : c.actions)
            lines.push_back({0, action});
        act_from_now(lines);
        poll_input();
        EXPECT_EQ(pad_input.pad[0], c.pad1);
        EXPECT_EQ(pad_input.pad[1], c.pad2);
        EXPECT_EQ(pad_input.system, c.system);
    }
    // The joysticks of the last case are still plugged in, and the same button 7 now gives another
    // system bit because only the console has changed.
    host_joystick_button(0, 7, 1);
    machine.console = CONSOLE_GG;
    poll_input();
    EXPECT_EQ(pad_input.system, SYSTEM_START) << "player 1's pause is START on a Game Gear";
}

TEST_F(Joystick, SettingsFileWithButtonNumbersBeyondTheStatesAndAJoystickNotOpen) {
    start_machine(testrom_path("demo"));
    UsbJoystick* joy = plug_joystick(0, 255, 2);
    Settings stored = settings;
    stored.player_count = 2;
    stored.players[0] = {1, 1, 0, 0, 0, 0, 32, 255, 128};
    stored.players[1] = {3, 1, 0, 0, 0, 0, 40, 254, 33}; // joystick 3 is not open in this run
    ASSERT_EQ(settings_file_write("data/joystick.cfg", stored), 1);
    // The last argument is a mask of the open joysticks, with bit 0 for number 1. Player 1 keeps
    // joystick 1, while player 2's number 3 has no bit and becomes PLAYER_NO_JOYSTICK.
    ASSERT_EQ(settings_file_read("data/joystick.cfg", &settings, 1u << 0), 1);
    EXPECT_EQ(settings.players[0].joystick, 1u);
    EXPECT_EQ(settings.players[1].joystick, PLAYER_NO_JOYSTICK);
    EXPECT_EQ(settings.players[0].button1, 255u) << "button numbers are kept as stored";
    drain(joy);
    // Presses every button without a kept state, among them player 1's 32 and 128. Button 255 does
    // not exist on a joystick numbered 0 to 254, so it reads -1, which must not count as pressed
    // either.
    for (int number = 32; number < 255; number++)
        host_joystick_button(0, number, 1);
    poll_input();
    EXPECT_EQ(pad_input.pad[0], 0) << "buttons 32 and above read as released";
    EXPECT_EQ(pad_input.pad[1], 0) << "no joystick: no input";
    EXPECT_EQ(pad_input.system, 0);
}

} // namespace
