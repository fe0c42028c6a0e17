// "/dev/dsp" and "/dev/mixer". Everything written is played (window: the
// sound card through SDL) and recorded when asked (WAV). SNDCTL_DSP_SYNC
// blocks until the device has played what was written, so the sound thread
// paces the program as on the device.
//
// Headless, the device plays in virtual time, and the program's two threads
// are kept in step so that a run is the same at any speed (after the first
// burst of a game, which depends on when the released thread first runs: the
// release is a plain store the host cannot see): a sync ends when
// the main thread has read the buttons (it has emulated its frame), and that
// read returns only once the sound thread has handed over its next slot.
// When the main thread has nothing to emulate (it spins on the ring position
// without calling the host), the sync ends once the main thread has spent
// some CPU time without a call.
//
// The device plays one stream on its own time line: each write follows on
// where the last one ended, so a sync that wakes late is made up by the next
// frames and the program keeps the console's rate. Only a real stall (a game
// paused, a window dragged) starts the stream again from now.
#include <linux/soundcard.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "host/host.h"
#include "host/host_internal.h"

constexpr int DSP_MIN_RATE = 4000;
constexpr int DSP_MAX_RATE = 192000;
constexpr uint64_t HANDOFF_REAL_LIMIT_NS = 1000 * HOST_NS_PER_MS;
constexpr uint64_t IDLE_CPU_NS = 100 * HOST_NS_PER_MS;
constexpr uint64_t IDLE_REAL_NS = 2000 * HOST_NS_PER_MS;
constexpr uint64_t WINDOW_SYNC_SLACK_NS = 2000 * HOST_NS_PER_MS;
constexpr uint64_t START_WAIT_REAL_NS = 40 * HOST_NS_PER_MS;
constexpr int START_WAIT_FLIPS = 12;
constexpr uint64_t STREAM_STALL_NS = 100 * HOST_NS_PER_MS;
constexpr uint64_t WINDOW_SYNC_STEP_NS = 5 * HOST_NS_PER_MS;  // a card behind: its pulls wake the sync too

// What the device played since it was opened, for the verbose report.
struct HostPace {
    int rate = 0;
    uint64_t bytes = 0, syncs = 0;
    uint64_t first_write_ns = 0, last_sync_ns = 0;
};

struct HostDsp {
    HostDspMode mode = HostDspMode::normal;
    int granted_rate = 0;
    bool open = false;
    int rate = 8000, bits = 8, channels = 1;  // the OSS defaults at open
    int fragment = 0;
    uint64_t bytes_written = 0, writes = 0, syncs = 0;
    uint64_t polls_at_write = 0;
    pthread_t writer{};
    bool writer_known = false;
    bool stream_running = false;  // false: the next write starts the stream at now
    uint64_t stream_start_ns = 0, stream_frames = 0, stream_end_ns = 0;
    uint64_t write_ns = 0, write_length_ns = 0;  // the last write: when, and how long it plays
    HostPace pace;
    // After an open the main thread waits at its flips (briefly) until the
    // sound thread shows life, so that the thread's first step always comes
    // before the main loop's first look at the ring.
    bool awaiting_start = false;
    bool start_wait = true;  // off for callers that emulate their frames without the ring
    int start_flips = 0;
    uint64_t other_calls_at_open = 0;
};
struct HostMixer {
    int pcm = 0x6464;
};
static HostDsp host_dsp;
static HostMixer host_mixer;

void sound_reset_locked() {
    if (host_dsp.open) audio_out_close();
    host_dsp = HostDsp{};
    host_mixer = HostMixer{};
    audio_out_set_volume(100, 100);
}

int sound_open_locked() {
    if (host_dsp.mode == HostDspMode::absent) return -ENOENT;
    if (host_dsp.open) return -EBUSY;
    host_dsp.open = true;
    host_dsp.rate = 8000;
    host_dsp.bits = 8;
    host_dsp.channels = 1;
    host_dsp.fragment = 0;
    host_dsp.stream_running = false;
    host_dsp.pace = HostPace{};
    host_dsp.awaiting_start = clock_is_virtual() && host_dsp.start_wait;
    host_dsp.start_flips = 0;
    host_dsp.other_calls_at_open = host_core().other_calls;
    return 0;
}

// With TOLVERN_HOST_VERBOSE=1, the pace the device kept in real time.
static void report_pace_locked() {
    const HostPace& pace = host_dsp.pace;
    if (!host_config.verbose || clock_is_virtual() || pace.syncs < 2) return;
    const double seconds = static_cast<double>(pace.last_sync_ns - pace.first_write_ns) / 1e9;
    if (seconds <= 0) return;
    host_message("sound: %llu frames in %.3f s: %.3f frames/s, %.1f bytes/s at %d Hz",
                 static_cast<unsigned long long>(pace.syncs), seconds, static_cast<double>(pace.syncs) / seconds,
                 static_cast<double>(pace.bytes) / seconds, pace.rate);
}

void sound_close_locked() {
    report_pace_locked();
    host_dsp.open = false;
    host_dsp.awaiting_start = false;
    audio_out_close();
    host_core().wake.notify_all();
}

static uint64_t frames_to_ns(uint64_t frames, int rate) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(frames) * 1000000000u / static_cast<unsigned>(rate));
}

long sound_write_locked(HostLock&, const void* data, size_t count) {
    if (!host_dsp.open) return -EBADF;
    const size_t frame_bytes = static_cast<size_t>(host_dsp.channels) * (host_dsp.bits / 8);
    const uint64_t now = clock_now_locked();
    if (!host_dsp.stream_running || now > host_dsp.stream_end_ns + STREAM_STALL_NS) {
        host_dsp.stream_running = true;
        host_dsp.stream_start_ns = now;
        host_dsp.stream_frames = 0;
    }
    if (host_dsp.pace.bytes == 0) {
        host_dsp.pace.first_write_ns = now;
        host_dsp.pace.rate = host_dsp.rate;
    }
    host_dsp.pace.bytes += count;
    host_dsp.stream_frames += count / frame_bytes;
    host_dsp.stream_end_ns = host_dsp.stream_start_ns + frames_to_ns(host_dsp.stream_frames, host_dsp.rate);
    host_dsp.write_ns = now;
    host_dsp.write_length_ns = frames_to_ns(count / frame_bytes, host_dsp.rate);
    wav_append(host_dsp.rate, host_dsp.bits, host_dsp.channels, data, count);
    if (host_config.mode == HostMode::window && audio_out_configure(host_dsp.rate, host_dsp.bits, host_dsp.channels))
        audio_out_push(data, count);
    host_dsp.bytes_written += count;
    host_dsp.writes++;
    host_dsp.polls_at_write = input_polls_locked();
    host_dsp.writer = pthread_self();
    host_dsp.writer_known = true;
    host_core().wake.notify_all();
    return static_cast<long>(count);
}

static uint64_t main_cpu_ns() {
    clockid_t id;
    timespec now{};
    if (pthread_getcpuclockid(host_core().main_thread, &id) != 0 || clock_gettime(id, &now) != 0) return 0;
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

// True once the main thread has gone without a host call for long enough to
// be spinning with nothing to do (or blocked elsewhere).
struct IdleWatch {
    uint64_t calls, cpu, real;
    bool idle() {
        const uint64_t now_calls = host_core().main_calls, now_cpu = main_cpu_ns(), now_real = clock_real_ns();
        if (now_calls != calls) {
            *this = {now_calls, now_cpu, now_real};
            return false;
        }
        return now_cpu - cpu >= IDLE_CPU_NS || now_real - real >= IDLE_REAL_NS;
    }
};

static void sync_virtual_locked(HostLock& lock) {
    if (!host_on_main_thread()) {
        IdleWatch watch{host_core().main_calls, main_cpu_ns(), clock_real_ns()};
        host_core().clock_wake_ns = host_dsp.stream_end_ns;
        while (host_dsp.open && clock_now_locked() < host_dsp.stream_end_ns &&
               input_polls_locked() <= host_dsp.polls_at_write && !watch.idle())
            host_core().wake.wait_for(lock, std::chrono::milliseconds(2));
        host_core().clock_wake_ns = UINT64_MAX;
    }
    clock_advance_to_locked(host_dsp.stream_end_ns);
}

// The stream's own time line paces the program: a frame is played when the
// PC's clock reaches its end. A sound card that falls behind that clock (its
// queue above its high water while it plays) holds the sync until it has caught up, as the
// handheld's own card paces it. A card that pulls in bursts (a sound server)
// or plays silence where it ran dry does not slow the program: the time line
// makes up a late wake-up, and the card's start cushion absorbs the bursts.
//
// Behind its time line the sync still lasts three fifths of the frame written:
// the sound thread paces a frame by the timer itself when its sync returns
// within half a frame, and that would undo the catching up.
static void sync_window_locked(HostLock& lock) {
    const uint64_t due = std::max(host_dsp.stream_end_ns, host_dsp.write_ns + host_dsp.write_length_ns * 3 / 5);
    for (;;) {
        const uint64_t now = clock_now_locked();
        if (!host_dsp.open || now >= host_dsp.stream_end_ns + WINDOW_SYNC_SLACK_NS) return;
        if (now >= due && !audio_out_behind()) return;
        clock_wait_locked(lock, now < due ? due - now : WINDOW_SYNC_STEP_NS);
        clock_poll_locked();
    }
}

static int sound_sync_locked(HostLock& lock) {
    if (!host_dsp.open) return -EBADF;
    if (host_dsp.mode != HostDspMode::no_wait) {
        if (clock_is_virtual()) sync_virtual_locked(lock);
        else sync_window_locked(lock);
    }
    host_dsp.syncs++;
    host_dsp.pace.syncs++;
    host_dsp.pace.last_sync_ns = clock_now_locked();
    host_core().wake.notify_all();
    return 0;
}

static int grant_rate(int asked) {
    if (host_dsp.granted_rate > 0) return host_dsp.granted_rate;
    return std::clamp(asked, DSP_MIN_RATE, DSP_MAX_RATE);
}

int sound_ioctl_locked(HostLock& lock, unsigned long request, void* argument) {
    int* value = static_cast<int*>(argument);
    if (request != SNDCTL_DSP_SYNC && request != SNDCTL_DSP_RESET && argument == nullptr) return -EFAULT;
    switch (request) {
    case SNDCTL_DSP_SPEED:
        host_dsp.rate = *value = grant_rate(*value);
        return 0;
    case SNDCTL_DSP_SETFMT:
        if (*value == AFMT_U8 || *value == AFMT_S16_LE) host_dsp.bits = *value == AFMT_U8 ? 8 : 16;
        else if (*value != AFMT_QUERY) host_dsp.bits = 16;
        *value = host_dsp.bits == 8 ? AFMT_U8 : AFMT_S16_LE;
        return 0;
    case SNDCTL_DSP_STEREO:
        host_dsp.channels = *value == 0 ? 1 : 2;
        *value = host_dsp.channels - 1;
        return 0;
    case SNDCTL_DSP_CHANNELS:
        host_dsp.channels = *value == 1 ? 1 : 2;
        *value = host_dsp.channels;
        return 0;
    case SNDCTL_DSP_SETFRAGMENT:
        host_dsp.fragment = *value;
        return 0;
    case SNDCTL_DSP_GETOSPACE: {
        audio_buf_info* info = static_cast<audio_buf_info*>(argument);
        const int size_log = host_dsp.fragment & 0xFFFF, count = host_dsp.fragment >> 16;
        info->fragsize = size_log >= 4 && size_log <= 17 ? 1 << size_log : 4096;
        info->fragstotal = count >= 2 ? count : 2;
        const size_t queued = host_config.mode == HostMode::window ? audio_out_queued() : 0;
        const long total = static_cast<long>(info->fragsize) * info->fragstotal;
        info->bytes = static_cast<int>(std::max(0L, total - static_cast<long>(queued)));
        info->fragments = info->bytes / info->fragsize;
        return 0;
    }
    case SNDCTL_DSP_SYNC:
        return sound_sync_locked(lock);
    case SNDCTL_DSP_RESET:  // what was queued is dropped: the next write plays at once
        host_dsp.stream_running = false;
        host_dsp.stream_end_ns = clock_now_locked();
        return 0;
    default:
        return -EINVAL;
    }
}

int mixer_ioctl_locked(unsigned long request, void* argument) {
    int* value = static_cast<int*>(argument);
    if (argument == nullptr) return -EFAULT;
    switch (request) {
    case SOUND_MIXER_WRITE_PCM: {
        const int left = std::min(*value & 0xFF, 100), right = std::min(*value >> 8 & 0xFF, 100);
        host_mixer.pcm = *value = left | right << 8;
        audio_out_set_volume(left, right);
        return 0;
    }
    case SOUND_MIXER_READ_PCM:
        *value = host_mixer.pcm;
        return 0;
    case SOUND_MIXER_READ_DEVMASK:
        *value = SOUND_MASK_PCM;
        return 0;
    default:
        return -EINVAL;
    }
}

void sound_poll_locked(HostLock& lock) {
    if (!clock_is_virtual() || !host_dsp.open || !host_dsp.writer_known) return;
    if (pthread_equal(host_dsp.writer, pthread_self())) return;
    // Only the first read of the buttons after a write releases that write's
    // sync; it returns once the sound thread has written its next slot.
    if (host_dsp.writes <= host_dsp.syncs || input_polls_locked() != host_dsp.polls_at_write + 1) return;
    const uint64_t writes = host_dsp.writes, deadline = clock_real_ns() + HANDOFF_REAL_LIMIT_NS;
    host_core().wake.notify_all();
    while (host_dsp.open && host_dsp.writes == writes && clock_real_ns() < deadline)
        host_core().wake.wait_for(lock, std::chrono::milliseconds(1));
}

void sound_flip_locked(HostLock& lock) {
    if (!host_dsp.awaiting_start) return;
    const uint64_t deadline = clock_real_ns() + START_WAIT_REAL_NS;
    while (host_core().other_calls == host_dsp.other_calls_at_open && clock_real_ns() < deadline)
        host_core().wake.wait_for(lock, std::chrono::milliseconds(1));
    if (host_core().other_calls != host_dsp.other_calls_at_open || ++host_dsp.start_flips >= START_WAIT_FLIPS)
        host_dsp.awaiting_start = false;
}

void sound_finish_locked() {
    wav_close();
    audio_out_close();
}

void host_dsp_mode(HostDspMode mode) {
    HostLock lock(host_core().lock);
    host_dsp.mode = mode;
}

void host_dsp_start_wait(bool wait) {
    HostLock lock(host_core().lock);
    host_dsp.start_wait = wait;
}

void host_dsp_grant_rate(int rate) {
    HostLock lock(host_core().lock);
    host_dsp.granted_rate = rate;
}

HostDspState host_dsp_state() {
    HostLock lock(host_core().lock);
    return {host_dsp.open,          host_dsp.rate,   host_dsp.bits,  host_dsp.channels,
            host_dsp.fragment,      host_dsp.bytes_written, host_dsp.writes, host_dsp.syncs,
            host_dsp.stream_start_ns, host_dsp.stream_end_ns};
}

int host_mixer_pcm() {
    HostLock lock(host_core().lock);
    return host_mixer.pcm;
}
