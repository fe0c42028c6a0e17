// Sound output through "/dev/dsp": a ring of eight one-frame slots played by
// the sound thread, one write and one sync at a time.
#include "handheld/hw_sound.h"

#include <fcntl.h>
#include <linux/soundcard.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "handheld/hw_device.h"
#include "handheld/hw_platform.h"
#include "handheld/hw_regs.h"
#include "handheld/hw_timer.h"

static_assert(SNDCTL_DSP_SETFRAGMENT == 0xC004500A);
static_assert(SNDCTL_DSP_GETOSPACE == 0x8010500C);
static_assert(SNDCTL_DSP_SYNC == 0x5001);

HwSoundBuffer hw_sound_buffer;
int16_t* sound_ring[SOUND_RING_SLOTS];
std::atomic<int> sound_ring_pos{0};
std::atomic<int> hw_sound_paused{1};
std::atomic<int> hw_sound_quit{0};

static std::thread hw_sound_thread_handle;

// Timer counts one frame lasts at the granted rate, and the register window
// the thread reads the timer through; both change only under a paused thread.
static uint32_t hw_sound_frame_counts;
static std::atomic<volatile void*> hw_sound_timer_window{nullptr};

// The descriptor is read by the thread at every turn and replaced by
// hw_sound_open while the thread is paused.
static std::atomic_ref<int> hw_sound_fd() { return std::atomic_ref<int>(hw_fds[HW_FD_DSP]); }

static int hw_sound_ioctl(int fd, unsigned long request, const char* call, int value) {
    if (hw_platform->ioctl(fd, request, &value) < 0) hw_report_failure("/dev/dsp", call);
    return value;
}

int hw_sound_open(int rate, int bits, int stereo, int fps) {
    int fd = hw_sound_fd().load(std::memory_order_relaxed);
    if (fd != 0) {
        hw_platform->close(fd);
        hw_sound_fd().store(0, std::memory_order_relaxed);
    }
    fd = hw_platform->open("/dev/dsp", O_WRONLY);
    if (fd < 0) {
        hw_report_failure("/dev/dsp", "open");
    } else {
        rate = hw_sound_ioctl(fd, SNDCTL_DSP_SPEED, "SNDCTL_DSP_SPEED", rate);
        bits = hw_sound_ioctl(fd, SNDCTL_DSP_SETFMT, "SNDCTL_DSP_SETFMT", bits);
        stereo = hw_sound_ioctl(fd, SNDCTL_DSP_STEREO, "SNDCTL_DSP_STEREO", stereo);
        hw_sound_ioctl(fd, SNDCTL_DSP_SETFRAGMENT, "SNDCTL_DSP_SETFRAGMENT", 0x2000F);  // 2 x 32 KB
        audio_buf_info space{};
        hw_platform->ioctl(fd, SNDCTL_DSP_GETOSPACE, &space);
        hw_sound_fd().store(fd, std::memory_order_relaxed);
    }

    HwSoundBuffer& buffer = hw_sound_buffer;
    buffer.samples_per_frame = static_cast<uint16_t>(rate / fps);
    const int shift = (stereo ? 1 : 0) + (bits == 16 ? 1 : 0);
    buffer.frame_bytes = static_cast<uint16_t>(buffer.samples_per_frame << shift);
    uint8_t* samples = reinterpret_cast<uint8_t*>(buffer.samples);
    for (int i = 0; i < SOUND_RING_SLOTS; i++)
        sound_ring[i] = reinterpret_cast<int16_t*>(samples + 2 * i * buffer.frame_bytes);
    std::memset(samples, 0, 16 * static_cast<size_t>(buffer.frame_bytes));

    hw_sound_frame_counts =
        rate > 0 ? static_cast<uint32_t>(uint64_t{buffer.samples_per_frame} * HW_TIMER_HZ / rate)
                 : HW_TIMER_HZ / static_cast<uint32_t>(fps);
    hw_sound_timer_window.store(hw_regs, std::memory_order_relaxed);

    if (!hw_sound_thread_handle.joinable())
        hw_sound_thread_handle = std::thread(hw_sound_thread, nullptr);
    return rate;
}

void hw_sound_pause(int paused) { hw_sound_paused.store(paused, std::memory_order_release); }

static uint32_t hw_sound_timer(volatile void* window) {
    return hw_platform->reg_read32(window, 0xA00);
}

void* hw_sound_thread(void*) {
    for (;;) {
        if (hw_sound_quit.load(std::memory_order_relaxed)) return nullptr;
        if (hw_sound_paused.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const int pos = (sound_ring_pos.load(std::memory_order_relaxed) + 1) % SOUND_RING_SLOTS;
        sound_ring_pos.store(pos, std::memory_order_relaxed);

        volatile void* window = hw_sound_timer_window.load(std::memory_order_relaxed);
        const uint32_t start = hw_sound_timer(window);
        const int fd = hw_sound_fd().load(std::memory_order_relaxed);
        if (fd != 0) {
            hw_platform->write(fd, sound_ring[pos], hw_sound_buffer.frame_bytes);
            hw_platform->ioctl(fd, SNDCTL_DSP_SYNC, nullptr);
        }
        // A missing device, or one whose sync does not wait for the samples to
        // be played, must not let the emulation run unpaced: the timer paces
        // the frame instead.
        const uint32_t frame = hw_sound_frame_counts;
        if (hw_sound_timer(window) - start < frame / 2) {
            while (hw_sound_timer(window) - start < frame) std::this_thread::yield();
        }
    }
}

void hw_sound_stop() {
    hw_sound_quit.store(1, std::memory_order_relaxed);
    if (hw_sound_thread_handle.joinable()) hw_sound_thread_handle.join();
}
