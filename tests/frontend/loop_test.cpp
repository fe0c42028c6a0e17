// The game loop against a ring position that the test moves: how many frames
// a burst emulates, which one it draws, which slots it fills, and how it
// gives up lost time.
#include <vector>

#include "frontend/game.h"
#include "frontend/run_state.h"
#include "handheld/hw_platform.h"
#include "host/host.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

constexpr uint32_t L = 1u << 10, R = 1u << 11;
constexpr int16_t UNTOUCHED = 0x7A5A;

class Loop : public FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        start_machine(testrom_path("demo"));
        run_frames(60);  // the demo is playing its tune
        mark_slots();
    }
    void mark_slots() {
        for (auto& slot : ring_buffers) slot.assign(slot.size(), UNTOUCHED);
    }
    bool filled(int slot) const {
        for (int16_t sample : ring_buffers[slot])
            if (sample != UNTOUCHED) return true;
        return false;
    }
    std::vector<int> filled_slots() const {
        std::vector<int> slots;
        for (int i = 0; i < SOUND_RING_SLOTS; i++)
            if (filled(i)) slots.push_back(i);
        return slots;
    }
    struct Burst {
        int frames, drawn, flips;
    };
    Burst burst() {
        const uint64_t polls = button_reads, flips = host_lcd_flips();
        const int drawn = frames_drawn;
        game_burst();
        return {static_cast<int>(button_reads - polls), frames_drawn - drawn, static_cast<int>(host_lcd_flips() - flips)};
    }
    static void ring_at(int pos) { sound_ring_pos.store(pos); }
};

TEST_F(Loop, ThreeSlotsBehindEmulatesThreeAndDrawsTheLast) {
    ring_at(4);  // the thread plays slot 4; slot 3 is the newest to fill
    const Burst b = burst();
    EXPECT_EQ(b.frames, 3);
    EXPECT_EQ(b.drawn, 1);
    EXPECT_EQ(b.flips, 1);
    EXPECT_EQ(filled_slots(), (std::vector<int>{0, 1, 2}));
}

TEST_F(Loop, CaughtUpDoesNothing) {
    ring_at(1);
    const Burst b = burst();
    EXPECT_EQ(b.frames, 0);
    EXPECT_TRUE(filled_slots().empty());
}

TEST_F(Loop, RingPositionZeroWritesUpToSlotSevenThenWraps) {
    ring_at(0);
    Burst b = burst();
    EXPECT_EQ(b.frames, 7);
    EXPECT_EQ(b.drawn, 1);
    EXPECT_EQ(filled_slots(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    mark_slots();
    ring_at(1);
    b = burst();
    EXPECT_EQ(b.frames, 1);
    EXPECT_EQ(b.drawn, 1);
    EXPECT_EQ(filled_slots(), (std::vector<int>{7}));
}

TEST_F(Loop, BurstGivesUpAfterTenFramesAndJumpsToTheWritePosition) {
    // The sound thread moves on by one slot during every emulated frame.
    int pos = 3;
    ring_at(pos);
    on_button_read = [&pos] { ring_at(pos = (pos + 1) % SOUND_RING_SLOTS); };
    const Burst b = burst();
    EXPECT_EQ(b.frames, FRAME_BURST_LIMIT);
    EXPECT_EQ(b.drawn, 0) << "never caught up, so nothing is shown";
    on_button_read = nullptr;
    // The tenth iteration saw the ring at 3 + 9 = 12: write position 11 mod 8 = 3.
    ring_at(4);
    EXPECT_EQ(burst().frames, 0) << "read position now 3, the write position";
    ring_at(7);
    mark_slots();
    const Burst next = burst();
    EXPECT_EQ(next.frames, 3);
    EXPECT_EQ(filled_slots(), (std::vector<int>{3, 4, 5}));
}

TEST_F(Loop, LastPollOfTheBurstDecidesWhetherTheGameGoesOn) {
    struct {
        const char* name;
        int quit_on_poll;  // 1-based, 0 never
        int running;
    } cases[] = {{"first of three", 1, 1}, {"last of three", 3, 0}, {"none", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_buttons_hold(0);
        game_loop_start();
        ring_at(0);
        game_burst();  // read position 7
        ring_at(3);    // slots 7, 0, 1
        int poll = 0;
        on_button_read = [&] { host_buttons_hold(++poll == c.quit_on_poll ? L | R : 0); };
        EXPECT_EQ(burst().frames, 3);
        EXPECT_EQ(game_running, c.running);
        on_button_read = nullptr;
    }
}

// Caught up, the loop spins on the ring position; at every turn it tells the
// platform so (a PC sleeps there until the sound thread moves), and only then.
int spin_waits;

TEST_F(Loop, CaughtUpTheLoopTellsThePlatformItSpins) {
    ring_at(0);
    game_burst();  // read position 7, caught up
    spin_waits = 0;
    const HwPlatform* saved = hw_platform;
    HwPlatform counting = *saved;
    counting.spin_wait = [] {
        if (++spin_waits < 3) return;
        ring_at(1);  // the sound thread moves on: one frame, and the game ends
        host_buttons_hold(L | R);
    };
    hw_platform_select(&counting);
    const uint64_t polls = button_reads;
    game_run();
    hw_platform_select(saved);
    host_buttons_hold(0);
    EXPECT_EQ(spin_waits, 3);
    EXPECT_EQ(button_reads - polls, 1u);
    EXPECT_EQ(game_running, 0);
}

}  // namespace
