// "/dev/dsp": what the device grants, the sync that waits until the frame is
// played in virtual time, the two threads of the program kept in step, and
// the WAV recording.
#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "host/host_internal.h"
#include "tests/host/host_fixture.h"

namespace {

class SoundDevice : public VirtualHandheld {
protected:
    // As hw_sound_open configures the device; returns the descriptor.
    int open_dsp(int rate, int bits, int stereo, int* granted = nullptr) {
        const int fd = hw->open("/dev/dsp", O_WRONLY);
        EXPECT_GE(fd, 0);
        int value = rate;
        EXPECT_EQ(hw->ioctl(fd, SNDCTL_DSP_SPEED, &value), 0);
        if (granted != nullptr) *granted = value;
        value = bits;
        EXPECT_EQ(hw->ioctl(fd, SNDCTL_DSP_SETFMT, &value), 0);
        value = stereo;
        EXPECT_EQ(hw->ioctl(fd, SNDCTL_DSP_STEREO, &value), 0);
        value = 0x2000F;
        EXPECT_EQ(hw->ioctl(fd, SNDCTL_DSP_SETFRAGMENT, &value), 0);
        audio_buf_info space{};
        EXPECT_EQ(hw->ioctl(fd, SNDCTL_DSP_GETOSPACE, &space), 0);
        EXPECT_EQ(space.fragsize, 32768);
        EXPECT_EQ(space.fragstotal, 2);
        return fd;
    }
};

TEST_F(SoundDevice, GrantsRatesAndFormats) {
    struct Case {
        int asked, grant, granted;
    };
    for (const Case& c : {Case{44100, 0, 44100}, Case{22050, 22000, 22000}, Case{1000, 0, 4000}}) {
        host_dsp_grant_rate(c.grant);
        int granted = 0;
        const int fd = open_dsp(c.asked, 16, 1, &granted);
        EXPECT_EQ(granted, c.granted);
        EXPECT_EQ(host_dsp_state().rate, c.granted);
        hw->close(fd);
    }
    host_dsp_grant_rate(0);
    const int fd = hw->open("/dev/dsp", O_WRONLY);
    EXPECT_LT(hw->open("/dev/dsp", O_WRONLY), 0) << "one user at a time";
    struct Format {
        int asked, answer, bits;
    };
    for (const Format& f : {Format{AFMT_U8, AFMT_U8, 8}, Format{AFMT_S16_LE, AFMT_S16_LE, 16}, Format{4, AFMT_S16_LE, 16}}) {
        int value = f.asked;
        EXPECT_EQ(hw->ioctl(fd, SNDCTL_DSP_SETFMT, &value), 0);
        EXPECT_EQ(value, f.answer);
        EXPECT_EQ(host_dsp_state().bits, f.bits);
    }
    int mono = 0;
    EXPECT_EQ(hw->ioctl(fd, SNDCTL_DSP_STEREO, &mono), 0);
    EXPECT_EQ(host_dsp_state().channels, 1);
    hw->close(fd);

    host_dsp_mode(HostDspMode::absent);
    errno = 0;
    EXPECT_LT(hw->open("/dev/dsp", O_WRONLY), 0);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(SoundDevice, SyncReturnsWhenTheFrameHasBeenPlayed) {
    const int fd = open_dsp(44100, 16, 1);
    static int16_t frame[735 * 2];
    struct Step {
        size_t bytes;
        uint64_t clock_after_sync;
    };
    // 735 stereo frames at 44,100 Hz last 1/60 s; the next frame follows on.
    for (const Step& s : {Step{2940, 16666666}, Step{2940, 33333333}, Step{1764, 43333333}}) {
        EXPECT_EQ(hw->write(fd, frame, s.bytes), static_cast<ssize_t>(s.bytes));
        EXPECT_EQ(hw->ioctl(fd, SNDCTL_DSP_SYNC, nullptr), 0);
        EXPECT_EQ(host_clock_ns(), s.clock_after_sync);
    }
    // A device left idle for longer than a stall starts playing when written again.
    hw->usleep(150000);
    const uint64_t now = host_clock_ns();
    hw->write(fd, frame, 2940);
    hw->ioctl(fd, SNDCTL_DSP_SYNC, nullptr);
    EXPECT_EQ(host_clock_ns(), now + 16666666);

    host_reset();
    host_dsp_mode(HostDspMode::no_wait);
    const int quick = open_dsp(44100, 16, 1);
    hw->write(quick, frame, 2940);
    hw->ioctl(quick, SNDCTL_DSP_SYNC, nullptr);
    EXPECT_EQ(host_clock_ns(), 0u) << "a device that does not block";
}

// A PC in place of real time that wakes every wait 0.5 to 2 ms late, as a
// busy machine wakes a thread.
uint64_t late_clock_ns;
std::mt19937 late_clock_random;
const HostTimeSource late_clock = {
    [] { return late_clock_ns; },
    [](uint64_t ns) {
        late_clock_ns += ns + std::uniform_int_distribution<uint64_t>(500000, 2000000)(late_clock_random);
    },
};

TEST_F(SoundDevice, LateWakeUpsAreMadeUpOnTheStreamsTimeLine) {
    late_clock_ns = 1000000000;
    late_clock_random.seed(13);
    host_clock_inject(&late_clock);
    const int fd = open_dsp(44100, 16, 1);
    static int16_t frame[735 * 2];
    constexpr uint64_t ms = 1000000;
    // Frame i ends (i + 1) x 735 / 44,100 s after the stream began.
    auto frame_end = [](uint64_t start, int frames) { return start + frames * 1000000000ull / 60; };
    uint64_t start = 0;
    for (int i = 0; i < 600; i++) {
        hw->write(fd, frame, sizeof frame);
        if (i == 0) start = host_dsp_state().stream_start_ns;
        hw->ioctl(fd, SNDCTL_DSP_SYNC, nullptr);
        const uint64_t now = host_clock_ns(), end = frame_end(start, i + 1);
        ASSERT_GE(now, end) << "frame " << i << " returned before it was played";
        ASSERT_LE(now - end, 2 * ms) << "frame " << i << ": the lateness of one wait, never of several";
    }
    HostDspState state = host_dsp_state();
    EXPECT_EQ(state.stream_start_ns, start) << "never started again";
    EXPECT_EQ(state.stream_end_ns - state.stream_start_ns, 10000000000u) << "600 frames of 1/60 s exactly";

    // A short pause is made up at once; a stall starts the stream again.
    struct Pause {
        uint64_t ns;
        bool restarts;
    };
    for (const Pause& pause : {Pause{50 * ms, false}, Pause{150 * ms, true}}) {
        late_clock_ns += pause.ns;
        const uint64_t end_before = host_dsp_state().stream_end_ns, now = host_clock_ns();
        hw->write(fd, frame, sizeof frame);
        hw->ioctl(fd, SNDCTL_DSP_SYNC, nullptr);
        state = host_dsp_state();
        if (pause.restarts) {
            EXPECT_EQ(state.stream_start_ns, now);
            EXPECT_GE(host_clock_ns(), now + 16666666);
        } else {
            EXPECT_EQ(state.stream_end_ns, end_before + 16666666);
            // Behind its time line the sync lasts three fifths of the frame: a
            // sound thread whose sync returns within half a frame paces the
            // frame itself and would lose the time made up.
            EXPECT_GE(host_clock_ns(), now + 10000000) << "behind its time line: the shortest frame";
            EXPECT_LT(host_clock_ns(), now + 16666666) << "behind its time line: shorter than a frame";
        }
    }
    hw->close(fd);
}

TEST_F(SoundDevice, SyncOfTheSoundThreadWaitsForTheMainThreadsClock) {
    const int fd = open_dsp(44100, 16, 1);
    static int16_t frame[735 * 2];
    std::atomic<uint64_t> returned_at{0};
    std::thread sound([&] {
        hw->write(fd, frame, 2940);
        hw->ioctl(fd, SNDCTL_DSP_SYNC, nullptr);
        returned_at = host_clock_ns() + 1;
    });
    while (host_dsp_state().writes == 0) std::this_thread::yield();
    // The main thread waits in 1 ms steps, as a menu's delay would.
    while (returned_at.load() == 0 && host_clock_ns() < 100000000) hw->usleep(1000);
    sound.join();
    EXPECT_GE(returned_at.load() - 1, 16666666u) << "not before the frame was played";
}

// The program's two threads in miniature: the sound thread plays the ring of
// eight slots with write and sync; the main loop emulates one frame for every
// slot played, reading the buttons once a frame.
struct Trace {
    std::vector<uint64_t> clock_at_poll;
    std::vector<int> ring_at_poll;
    uint64_t syncs;
};

Trace run_program(const HwPlatform* hw, int frames, bool first_frames_idle) {
    const int fd = hw->open("/dev/dsp", O_WRONLY);
    int value = 44100;
    hw->ioctl(fd, SNDCTL_DSP_SPEED, &value);
    value = 16;
    hw->ioctl(fd, SNDCTL_DSP_SETFMT, &value);
    value = 1;
    hw->ioctl(fd, SNDCTL_DSP_STEREO, &value);
    static int16_t ring[8][735 * 2];
    std::atomic<int> ring_pos{first_frames_idle ? 0 : 3}, paused{1}, quit{0};
    std::thread sound([&] {
        while (!quit.load()) {
            if (paused.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const int pos = (ring_pos.load() + 1) % 8;
            ring_pos.store(pos);
            const uint32_t start = hw->reg_read32(nullptr, 0xA00);
            hw->write(fd, ring[pos], sizeof ring[pos]);
            hw->ioctl(fd, SNDCTL_DSP_SYNC, nullptr);
            (void)(hw->reg_read32(nullptr, 0xA00) - start);
        }
    });
    // Two flips before and after the release, as the machine's start-up makes.
    for (int i = 0; i < 2; i++) hw->reg_write16(nullptr, 0x2910, 0);
    paused.store(0);
    for (int i = 0; i < 2; i++) hw->reg_write16(nullptr, 0x2910, 0);

    Trace trace;
    int rd = 0;
    while (static_cast<int>(trace.clock_at_poll.size()) < frames) {
        for (int n = 10;;) {
            const int pos = ring_pos.load();
            const int wr = pos == 0 ? 7 : pos - 1;
            if (wr == rd) break;
            rd = (rd + 1) % 8;
            trace.ring_at_poll.push_back(pos);
            hw->reg_read16(nullptr, 0x1198);  // the frame's button read
            trace.clock_at_poll.push_back(host_clock_ns());
            if (rd == wr) break;
            if (--n == 0) {
                rd = wr;
                break;
            }
        }
    }
    paused.store(1);
    hw->usleep(120000);  // the end of a game: the thread's last sync is over
    quit.store(1);
    sound.join();
    hw->close(fd);
    trace.syncs = host_dsp_state().syncs;
    return trace;
}

// The release of the sound thread is a plain store that the host cannot see,
// so whether the thread's first step comes before the main loop's first look
// at the ring is up to the scheduler: the first burst may differ between runs.
// From then on the threads run in step, one frame emulated per frame played.
TEST_F(SoundDevice, ThreadsRunInStepAfterTheFirstBurst) {
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        if (run) host_reset();
        const Trace trace = run_program(hw, 60, false);
        for (size_t i = 12; i < trace.clock_at_poll.size(); i++) {
            EXPECT_NEAR(static_cast<double>(trace.clock_at_poll[i] - trace.clock_at_poll[i - 1]), 16666666.7, 1.0) << i;
            EXPECT_EQ(trace.ring_at_poll[i], (trace.ring_at_poll[i - 1] + 1) % 8) << i;
        }
    }
}

TEST_F(SoundDevice, MainThreadWithNothingToDoDoesNotStopTheSoundThread) {
    // The main loop finds the ring caught up and spins without calling the host.
    const Trace trace = run_program(hw, 5, true);
    EXPECT_EQ(trace.clock_at_poll.size(), 5u);
    EXPECT_GE(trace.syncs, 5u);
}

// A device or FIFO named as the recording is written in place, never
// replaced by a file (a FIFO in a folder of the test's own, and a link to
// /dev/null that a rename would replace, not /dev/null itself).
TEST_F(SoundDevice, WavToADeviceOrFifoIsWrittenInPlace) {
    const std::string folder = temporary_folder();
    const std::string fifo = folder + "/player", link = folder + "/null";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    std::vector<int16_t> samples(367 * 2, 1234);
    auto record = [&](const std::string& path) {
        setenv("TOLVERN_HOST_WAV", path.c_str(), 1);
        host_reset();
        const int fd = open_dsp(22050, 16, 1);
        hw->write(fd, samples.data(), samples.size() * 2);
        hw->close(fd);
        unsetenv("TOLVERN_HOST_WAV");
        host_reset();
    };
    struct stat info {};
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    record(fifo);
    std::vector<uint8_t> got(4096);
    const ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    EXPECT_EQ(n, static_cast<ssize_t>(44 + samples.size() * 2)) << "header and samples through the FIFO";
    EXPECT_EQ(std::string(got.begin(), got.begin() + 4), "RIFF");
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "still the FIFO";

    record(link);
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link to the device stays";

    ::testing::internal::CaptureStderr();
    record(fifo);  // nobody reads: refused with a line, not waited for
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot write " + fifo + ": "), std::string::npos) << said;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    for (const std::string& name : {fifo, link}) EXPECT_NE(access((name + ".tmp").c_str(), F_OK), 0) << name;
    unlink(fifo.c_str());
    unlink(link.c_str());
    rmdir(folder.c_str());
}

TEST_F(SoundDevice, WavHoldsEverythingPlayedInTheFirstFormat) {
    const std::string path = temporary_folder() + "/sound.wav";
    setenv("TOLVERN_HOST_WAV", path.c_str(), 1);
    host_reset();
    int fd = open_dsp(22050, 16, 1);
    std::vector<int16_t> samples(367 * 2);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = static_cast<int16_t>(i * 37 - 5000);
    for (int n = 0; n < 3; n++) {
        hw->write(fd, samples.data(), samples.size() * 2);
        hw->ioctl(fd, SNDCTL_DSP_SYNC, nullptr);
    }
    hw->close(fd);
    fd = open_dsp(44100, 8, 0);  // another format: left out
    hw->write(fd, samples.data(), 100);
    hw->close(fd);
    unsetenv("TOLVERN_HOST_WAV");
    host_reset();  // finishes the recording

    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t data = samples.size() * 2 * 3;
    ASSERT_EQ(wav.size(), 44 + data);
    auto u32 = [&](size_t at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | static_cast<uint32_t>(wav[at + 3]) << 24; };
    auto u16 = [&](size_t at) { return static_cast<unsigned>(wav[at] | wav[at + 1] << 8); };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), 36 + data);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u);
    EXPECT_EQ(u16(22), 2u);
    EXPECT_EQ(u32(24), 22050u);
    EXPECT_EQ(u32(28), 22050u * 4);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(u32(40), data);
    EXPECT_EQ(std::memcmp(wav.data() + 44 + 2 * data / 3, samples.data(), data / 3), 0);
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);
}


// The sound card's pulls (SDL's audio thread) against the queue the sound
// device fills, without a card (the queue is the same): the card starts on a
// cushion of three pulls, drops what it missed by starting late, and after
// running dry waits for the cushion again, so that a card that pulls while
// the program writes a frame at a time does not run dry at every pull.
TEST_F(SoundDevice, CardStartsOnACushionAndDropsWhatItMissed) {
    ::testing::internal::CaptureStderr();
    audio_out_configure(22050, 16, 2);  // no sound library here: the queue alone
    ::testing::internal::GetCapturedStderr();
    constexpr int PULL = 512 * 4;
    std::vector<uint8_t> out(PULL);
    auto push = [](int bytes, uint8_t value) {
        const std::vector<uint8_t> data(static_cast<size_t>(bytes), value);
        audio_out_push(data.data(), data.size());
    };
    auto pull = [&] {
        audio_out_fill(out.data(), PULL);
        return std::count(out.begin(), out.end(), 0) == PULL ? 0 : out[0];
    };
    push(2 * PULL, 1);
    EXPECT_EQ(pull(), 0) << "two pulls queued: not yet";
    EXPECT_EQ(audio_out_queued(), 2u * PULL) << "nothing taken while waiting";
    push(2 * PULL, 2);  // four pulls now: one too many, the oldest
    EXPECT_EQ(pull(), 1) << "the second of the first two pulls";
    EXPECT_EQ(audio_out_queued(), 2u * PULL);
    EXPECT_EQ(pull(), 2);
    EXPECT_EQ(pull(), 2);
    EXPECT_EQ(pull(), 0) << "ran dry";
    push(2 * PULL, 3);
    EXPECT_EQ(pull(), 0) << "after running dry the cushion is waited for again";
    audio_out_close();
}

}  // namespace
