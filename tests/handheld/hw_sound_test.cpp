// The sound ring and the sound thread.
#include <linux/soundcard.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "tests/handheld/handheld_fixture.h"

namespace {

using namespace std::chrono_literals;

// Tests the sound ring and the thread that plays it, using a fake device that records each write
// with its address and size. A typical test opens the sound, which leaves the thread paused,
// releases it, waits for some writes, then pauses it and lets it settle before looking at the
// results. The ring position is shared with that thread and is read atomically, while the record
// of writes is guarded by the fake's lock. Played slots are recognised by their address in the
// ring.
class HwSoundTest : public HandheldTest {
protected:
    void SetUp() override {
        HandheldTest::SetUp();
        init(8);
    }
    // The lock is released on return, so callers must not already hold it: the mutex is not
    // recursive.
    static size_t dsp_writes() {
        std::lock_guard<std::mutex> guard(fake->lock);
        return fake->dsp_writes.size();
    }
    // Waits (a few seconds at most) until the thread has written n frames.
    static bool wait_for_writes(size_t n) {
        for (int i = 0; i < 5000 && dsp_writes() < n; i++) std::this_thread::sleep_for(1ms);
        return dsp_writes() >= n;
    }
    // Pauses the thread and waits until its last write and sync are over.
    static void pause_and_settle() {
        hw_sound_pause(1);
        // A write may still be under way when the pause is set. Two equal counts 60 ms apart are
        // taken as quiet, with at most 40 tries.
        for (int i = 0; i < 40; i++) {
            size_t n = dsp_writes();
            std::this_thread::sleep_for(60ms);
            if (dsp_writes() == n) return;
        }
    }
    // Slot of a recorded write.
    static int slot_of(const FakeDspWrite& w) {
        // The match is by address against the present ring layout. Writes recorded before an open
        // with another frame size can no longer be looked up reliably.
        for (int i = 0; i < SOUND_RING_SLOTS; i++)
            if (w.data == sound_ring[i]) return i;
        return -1;
    }
};

TEST_F(HwSoundTest, RingSizesFollowRateFrameRateAndFormat) {
    struct Case {
        int rate, bits, stereo, fps;
        uint16_t samples_per_frame, frame_bytes;
    };
    // Samples per frame are rate / fps rounded down, and the bytes follow from that rounded
    // number. 22050 / 60 gives 367, and 367 * 2 channels * 2 bytes is 1468.
    const Case cases[] = {
        {44100, 16, 1, 50, 882, 3528}, {44100, 16, 1, 60, 735, 2940},
        {22050, 16, 1, 50, 441, 1764}, {22050, 16, 1, 60, 367, 1468},
        {22050, 8, 0, 50, 441, 441},   {22050, 16, 0, 50, 441, 882},
        {32000, 8, 1, 60, 533, 1066},
    };
    uint8_t* samples = reinterpret_cast<uint8_t*>(hw_sound_buffer.samples);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.bits << " bits " << c.fps << " fps");
        // The nonzero fill is larger than the biggest ring, 16 * 3528 = 56448 bytes, so both the
        // clearing and its end can be seen.
        std::memset(samples, 0x5A, 70000);
        hw_sound_open(c.rate, c.bits, c.stereo, c.fps);
        EXPECT_EQ(hw_sound_buffer.samples_per_frame, c.samples_per_frame);
        EXPECT_EQ(hw_sound_buffer.frame_bytes, c.frame_bytes);
        // Slots lie two frames' bytes apart, so the eight of them span the 16 * frame_bytes
        // checked below.
        for (int i = 0; i < SOUND_RING_SLOTS; i++)
            EXPECT_EQ(reinterpret_cast<uint8_t*>(sound_ring[i]), samples + 2 * i * c.frame_bytes);
        const size_t cleared = 16 * c.frame_bytes;
        EXPECT_EQ(std::count(samples, samples + cleared, 0), static_cast<long>(cleared));
        EXPECT_EQ(samples[cleared], 0x5A) << "nothing beyond the ring";
    }
}

TEST_F(HwSoundTest, DeviceIsConfiguredInOrder) {
    hw_sound_open(44100, 16, 1, 60);
    ASSERT_EQ(fake->dsp_ioctls.size(), 5u);
    // The fragment argument asks for 2 fragments of 2 to the power 15 bytes: the count is in the
    // high half and the exponent in the low half.
    const std::pair<unsigned long, int> expected[] = {
        {SNDCTL_DSP_SPEED, 44100}, {SNDCTL_DSP_SETFMT, 16}, {SNDCTL_DSP_STEREO, 1},
        {SNDCTL_DSP_SETFRAGMENT, 0x2000F}, {SNDCTL_DSP_GETOSPACE, 0}};
    for (int i = 0; i < 5; i++) EXPECT_EQ(fake->dsp_ioctls[i], expected[i]) << i;
}

TEST_F(HwSoundTest, FrameFollowsTheGrantedRate) {
    fake->dsp_granted_rate = 22000;
    EXPECT_EQ(hw_sound_open(22050, 16, 1, 50), 22000) << "the caller learns the rate to mix at";
    // The frame is sized from the rate the device granted, not the one requested: 22000 / 50 = 440
    // samples, or 1760 bytes in 16-bit stereo.
    EXPECT_EQ(hw_sound_buffer.samples_per_frame, 440);
    EXPECT_EQ(hw_sound_buffer.frame_bytes, 1760);
}

TEST_F(HwSoundTest, ReopeningClosesTheDeviceFirst) {
    hw_sound_open(44100, 16, 1, 60);
    hw_sound_open(22050, 16, 1, 50);
    int second_open = fake->last_event_index("open /dev/dsp");
    int close = fake->event_index("close /dev/dsp");
    EXPECT_GE(close, 0);
    EXPECT_LT(close, second_open);
}

TEST_F(HwSoundTest, PausedThreadWritesNothingAndReleasedOnePlaysSlotAfterSlot) {
    // A start in the middle of the ring shows that opening keeps the position, and makes the slots
    // run across the wrap.
    sound_ring_pos = 5;
    hw_sound_open(44100, 16, 1, 60);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(dsp_writes(), 0u);
    EXPECT_EQ(sound_ring_pos.load(), 5) << "not reset by the open";

    hw_sound_pause(0);
    ASSERT_TRUE(wait_for_writes(4));
    pause_and_settle();
    const size_t written = dsp_writes();
    const int pos = sound_ring_pos.load();
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(dsp_writes(), written);
    EXPECT_EQ(sound_ring_pos.load(), pos);

    // Taken only after the last call to dsp_writes, which locks the same mutex.
    std::lock_guard<std::mutex> guard(fake->lock);
    for (size_t i = 0; i < written; i++) {
        // The thread advances the position before it writes. After four writes from position 5 the
        // slots are 6, 7, 0 and 1, and the position rests at 1.
        EXPECT_EQ(slot_of(fake->dsp_writes[i]), static_cast<int>((6 + i) % 8)) << "first slot after 5";
        EXPECT_EQ(fake->dsp_writes[i].bytes, 2940u);
    }
    EXPECT_EQ(pos, static_cast<int>((5 + written) % 8));
}

TEST_F(HwSoundTest, SecondOpenStartsNoSecondThread) {
    hw_sound_open(44100, 16, 1, 60);
    hw_sound_pause(0);
    ASSERT_TRUE(wait_for_writes(2));
    pause_and_settle();
    const int pos = sound_ring_pos.load();
    hw_sound_open(22050, 16, 1, 50);
    EXPECT_EQ(sound_ring_pos.load(), pos);
    // The second open changed the slot addresses, so only writes from here on are matched against
    // the ring.
    const size_t before = dsp_writes();
    hw_sound_pause(0);
    ASSERT_TRUE(wait_for_writes(before + 3));
    pause_and_settle();
    // One thread: each write follows the previous slot, none twice.
    std::lock_guard<std::mutex> guard(fake->lock);
    for (size_t i = before; i < fake->dsp_writes.size(); i++)
        EXPECT_EQ(slot_of(fake->dsp_writes[i]), static_cast<int>((pos + 1 + i - before) % 8));
    EXPECT_EQ(fake->dsp_writes.back().bytes, 1764u);
}

TEST_F(HwSoundTest, QuitEndsAPausedThread) {
    hw_sound_open(44100, 16, 1, 60);
    hw_sound_stop();  // returns only once the thread has ended
    // With the quit flag cleared and the pause lifted, a thread that had survived would start
    // writing again within the wait.
    hw_sound_quit = 0;
    hw_sound_pause(0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(dsp_writes(), 0u);
}

// Frames counted in 300 ms; a thread left unpaced would turn the ring
// hundreds of thousands of times.
static int frames_in_300ms() {
    int moves = 0, last = sound_ring_pos.load();
    hw_sound_pause(0);
    auto end = std::chrono::steady_clock::now() + 300ms;
    // The position is polled without sleeping, so that a quick succession of changes is not missed
    // and counted as one.
    while (std::chrono::steady_clock::now() < end) {
        int pos = sound_ring_pos.load();
        if (pos != last) moves++, last = pos;
    }
    hw_sound_pause(1);
    return moves;
}

TEST_F(HwSoundTest, WithoutADeviceTheTimerPacesTheFrames) {
    fake->failing_open.insert("/dev/dsp");
    // Captures what the failed open may print, keeping it out of the test output.
    testing::internal::CaptureStderr();
    hw_sound_open(44100, 16, 1, 50);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(hw_fds[HW_FD_DSP], 0);
    int frames = frames_in_300ms();  // 15 at 20 ms a frame
    // The range around 15 is wide because sleeping and thread scheduling are not exact. It still
    // rules out a thread that runs without pacing.
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 20);
}

TEST_F(HwSoundTest, DeviceThatDoesNotWaitIsPacedByTheTimer) {
    fake->dsp_sync_blocks = false;
    hw_sound_open(44100, 16, 1, 50);
    int frames = frames_in_300ms();
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 20);
    // Allows one write more than the frame limit, as the thread can be in the middle of a frame
    // when the pause arrives.
    EXPECT_LE(dsp_writes(), 21u);
}

}  // namespace
