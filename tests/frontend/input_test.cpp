// The input poll: hotkeys and the players' pads.
#include <filesystem>
#include <string>

#include "frontend/input.h"
#include "frontend/osd.h"
#include "frontend/run_state.h"
#include "frontend/screen.h"
#include "frontend/settings.h"
#include "host/host.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/state.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t UP = 1u << 0, DOWN = 1u << 4, LEFT = 1u << 2, RIGHT = 1u << 6, START = 1u << 8;
constexpr uint32_t SELECT = 1u << 9, L = 1u << 10, R = 1u << 11, A = 1u << 12, B = 1u << 13, X = 1u << 14;
constexpr uint32_t Y = 1u << 15, VOLDOWN = 1u << 22, VOLUP = 1u << 23, CLICK = 1u << 27;

// Holds a button word and runs one input poll. The poll compares the word with that of the poll
// before, so a test that needs a fresh press first polls something else, usually 0.
class Input : public FrontendTest {
protected:
    // Gives back poll_input()'s result: 1 to go on with the game, 0 to leave it.
    int poll(uint32_t held) {
        host_buttons_hold(held);
        return poll_input();
    }
    // The demo ROM counts its frames in the first two bytes of work RAM, low byte first: 0x2C,
    // 0x01 means 300.
    uint16_t demo_frame_count() { return uint16_t(machine.work_ram[0] | machine.work_ram[1] << 8); }
};

// L and R together act on the state of the buttons, not on a change, so each poll returns 0 until
// they are let go. L alone does nothing.
TEST_F(Input, LAndRLeaveTheGameAndHideTheFrameRate) {
    start_machine(testrom_path("demo"));
    fps_display_on = 1;
    EXPECT_EQ(poll(L), 1);
    EXPECT_EQ(poll(L | R), 0);
    EXPECT_EQ(fps_display_on, 0);
    EXPECT_EQ(poll(L | R), 0) << "at every poll while held";
    EXPECT_EQ(poll(0), 1);
}

TEST_F(Input, SaveOncePerPressAgainWhenTheButtonsChange) {
    start_machine(testrom_path("demo"));
    const std::string state = "saves/demo.st0";
    poll(SELECT);
    poll(SELECT | L);
    ASSERT_TRUE(fs::exists(state));
    EXPECT_EQ(fs::file_size(state), 57746u);
    EXPECT_EQ(osd_message.code, OSD_STATE_SAVED);
    // With the file gone, its presence after a later poll can only come from a new save.
    fs::remove(state);
    poll(SELECT | L);
    EXPECT_FALSE(fs::exists(state)) << "held on: no second save";
    // The trigger is a change of the whole word, not a press of L: adding UP while SELECT and L
    // stay down saves again.
    poll(SELECT | L | UP);
    EXPECT_TRUE(fs::exists(state)) << "another button changed the word";
}

// SELECT and the stick click both serve as the shift key. The slot runs from 0 to 9 and wraps at
// both ends; loading from an empty slot reports the failure and keeps the slot.
TEST_F(Input, ShiftedHotkeysWithSelectOrStickClick) {
    struct {
        const char* name;
        uint32_t held;
        int slot_before, slot_after, code;
    } cases[] = {
        {"slot down wraps", SELECT | VOLDOWN, 0, 9, OSD_SLOT_CHANGED},
        {"slot down", CLICK | VOLDOWN, 5, 4, OSD_SLOT_CHANGED},
        {"slot up wraps", SELECT | VOLUP, 9, 0, OSD_SLOT_CHANGED},
        {"slot up", CLICK | VOLUP, 3, 4, OSD_SLOT_CHANGED},
        {"load of a missing state", SELECT | R, 6, 6, OSD_LOAD_FAILED},
    };
    start_machine(testrom_path("demo"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        save_slot = c.slot_before;
        // Cleared so that a message left by the row before cannot satisfy the check.
        osd_message.code = 0;
        poll(0);
        poll(c.held);
        EXPECT_EQ(save_slot, c.slot_after);
        EXPECT_EQ(osd_message.code, c.code);
        EXPECT_EQ(volume, 100) << "the volume keys are slot keys here";
    }
}

// The word contains three hotkeys at once, and their order shows in the result. Loading before
// saving would find no file in slot 3 and report a failed load.
TEST_F(Input, SaveLoadAndLeaveInOnePoll) {
    start_machine(testrom_path("demo"));
    save_slot = 3;
    poll(0);
    EXPECT_EQ(poll(SELECT | L | R), 0);
    EXPECT_TRUE(fs::exists("saves/demo.st3"));
    EXPECT_EQ(osd_message.code, OSD_STATE_LOADED) << "saved, then loaded";
}

// The click shifts the slot keys but does not count as SELECT for Y.
TEST_F(Input, FrameRateToggleNeedsSelectItself) {
    start_machine(testrom_path("demo"));
    poll(0);
    poll(CLICK | Y);
    EXPECT_EQ(fps_display_on, 0);
    poll(SELECT | Y);
    EXPECT_EQ(fps_display_on, 1);
    poll(SELECT | Y);
    EXPECT_EQ(fps_display_on, 1) << "held on";
    poll(0);
    poll(SELECT | Y);
    EXPECT_EQ(fps_display_on, 0);
}

// The volume moves by one at every poll, with no need for a change of the word, and stays within 0
// to 132. With both keys, 70 goes to 71 and back to 70 in the same poll.
TEST_F(Input, VolumeStepsWhileHeld) {
    struct {
        const char* name;
        int start;
        uint32_t held;
        int polls, end;
    } cases[] = {
        {"up", 100, VOLUP, 3, 103},
        {"up stops at 132", 130, VOLUP, 5, 132},
        {"down", 50, VOLDOWN, 4, 46},
        {"down stops at 0", 1, VOLDOWN, 3, 0},
        {"both: up, then down", 70, VOLUP | VOLDOWN, 3, 70},
        {"not with select", 100, SELECT | VOLUP, 3, 100},
        {"not with the stick click", 100, CLICK | VOLDOWN, 3, 100},
    };
    start_machine(testrom_path("demo"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        volume = c.start;
        for (int i = 0; i < c.polls; i++) poll(c.held);
        EXPECT_EQ(volume, c.end);
    }
    volume = 99;
    poll(VOLUP);
    // Each byte is one channel: 80 is 0x50, so both together read 0x5050.
    EXPECT_EQ(host_mixer_pcm(), 0x5050) << "100 is 80 % on both channels";
}

TEST_F(Input, ResetOncePerPressKeepingBatteryRam) {
    start_machine(testrom_path("mapper"));
    run_frames(5);
    ASSERT_EQ(machine.save_ram_used, 1);
    ASSERT_EQ(cart.save_ram[0], 0x5A) << "the cartridge wrote its RAM";
    poll(0);
    poll(A | Y | R);
    // No frame has run since the reset, so the cartridge's program had no chance to write the byte
    // again.
    EXPECT_EQ(cart.save_ram[0], 0x5A) << "the battery RAM came back from its file";
    ASSERT_TRUE(fs::exists("saves/mapper.sram")) << "written before the reset";
    EXPECT_EQ(fs::file_size("saves/mapper.sram"), 32768u);

    start_machine(testrom_path("demo"));
    run_frames(30);
    // The last poll held the same three buttons; without a different word in between, the next one
    // would not count as a press.
    poll(0);
    poll(A | Y | R);
    EXPECT_EQ(demo_frame_count(), 0) << "reset";
    run_frames(40);
    const int counted = demo_frame_count();
    ASSERT_GT(counted, 0);
    poll(A | Y | R);
    run_frames(20);
    // 20 frames must add exactly 20. A reset at the poll before would have started the count over.
    EXPECT_EQ(demo_frame_count(), counted + 20) << "no second reset while held";
    // Letting go of R alone is enough to make the next A+Y+R a new press.
    poll(A | Y);
    poll(A | Y | R);
    EXPECT_EQ(demo_frame_count(), 0) << "pressed again";
}

// One pad bit per default key, combined when several are held. The analog value stays at 0x7F
// whatever is pressed.
TEST_F(Input, PadsFromTheDefaultKeys) {
    struct {
        const char* name;
        uint32_t held;
        int pad1, system;
    } cases[] = {
        {"nothing", 0, 0, 0},
        {"directions", UP | LEFT, PAD_UP | PAD_LEFT, 0},
        {"down right", DOWN | RIGHT, PAD_DOWN | PAD_RIGHT, 0},
        {"B is button 2, X button 1", B | X, PAD_BUTTON2 | PAD_BUTTON1, 0},
        {"START pauses a Master System", START, 0, SYSTEM_PAUSE},
        {"A and Y are not mapped", A | Y, 0, 0},
    };
    start_machine(testrom_path("demo"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        poll(c.held);
        EXPECT_EQ(pad_input.pad[0], c.pad1);
        EXPECT_EQ(pad_input.pad[1], 0) << "one player";
        EXPECT_EQ(pad_input.system, c.system);
        EXPECT_EQ(pad_input.analog[0], 0x7F);
    }
    // The same key sets a different system bit depending on the console, so the running machine is
    // simply relabelled.
    machine.console = CONSOLE_GG;
    poll(START);
    EXPECT_EQ(pad_input.system, SYSTEM_START) << "START on a Game Gear";
}

TEST_F(Input, SecondPlayerAndJoystickPlayers) {
    start_machine(testrom_path("demo"));
    settings.player_count = 2;
    // Starting from player 1's keys, only up and pause are changed. In the word below UP then
    // belongs to player 1 and A to player 2, and each pad must show its own key alone.
    settings.players[1] = settings.players[0];
    settings.players[1].up = A;
    settings.players[1].pause = Y;
    poll(A | UP | Y);
    EXPECT_EQ(pad_input.pad[0], PAD_UP);
    EXPECT_EQ(pad_input.pad[1], PAD_UP);
    EXPECT_EQ(pad_input.system, 0) << "player 2's pause does nothing";

    settings.players[0].use_joystick = 1;  // a joystick that is not open reads nothing
    settings.players[0].joystick = 1;
    // Both are player 1's pad keys and would set a direction and the pause bit; on a joystick they
    // must be ignored.
    poll(UP | START);
    EXPECT_EQ(pad_input.pad[0], 0);
    EXPECT_EQ(pad_input.system, 0);
}

}  // namespace
