/*
 * Stands in for the handheld's operating system and registers, so that the hardware layer runs in
 * an ordinary process. The layer calls through the function table fake_platform, and the functions
 * answer from the global fake and note what was asked of them there. Tests set the failures and
 * values they want in that object, run the layer, then look at its lists and registers. Calls may
 * come from the sound thread as well, so functions that touch the shared record hold its lock.
 * fake_handheld_install must run before any such call and again for each clean start.
 */
#include "tests/handheld/fake_handheld.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <linux/soundcard.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "handheld/hw.h"

// Null until the first fake_handheld_install. The object then stays the same for the rest of the
// run and is only reset.
FakeHandheld* fake;

namespace {

// Descriptors handed out, by path.
std::map<int, std::string> open_files;
// Never set back, not even by an install, so a descriptor left from an earlier test cannot come to
// mean a newly opened file.
int next_fd = 100;

// Callers hold the lock. The reference points into the map and is good only until that descriptor
// is closed; unknown descriptors give "?".
const std::string& path_of(int fd) {
    static const std::string none = "?";
    auto it = open_files.find(fd);
    return it == open_files.end() ? none : it->second;
}

int fake_open(const char* path, int) {
    std::lock_guard<std::mutex> guard(fake->lock);
    // Noted before the outcome is known, so refused opens appear in the events as well.
    fake->events.push_back(std::string("open ") + path);
    bool known = std::string(path) != "/dev/batt" || fake->battery_present;
    if (fake->failing_open.count(path) || !known) {
        errno = ENOENT;
        return -1;
    }
    open_files[next_fd] = path;
    return next_fd++;
}

int fake_close(int fd) {
    std::lock_guard<std::mutex> guard(fake->lock);
    fake->events.push_back("close " + path_of(fd));
    open_files.erase(fd);
    return 0;
}

ssize_t fake_read(int fd, void* buffer, size_t count) {
    std::lock_guard<std::mutex> guard(fake->lock);
    if (path_of(fd) != "/dev/batt") return -1;
    size_t n = std::min(count, sizeof fake->battery_level);
    std::memcpy(buffer, &fake->battery_level, n);
    return static_cast<ssize_t>(n);
}

ssize_t fake_write(int fd, const void* buffer, size_t count) {
    std::lock_guard<std::mutex> guard(fake->lock);
    fake->events.push_back("write " + path_of(fd));
    if (path_of(fd) == "/dev/dsp") fake->dsp_writes.push_back({buffer, count});
    return static_cast<ssize_t>(count);
}

int fake_ioctl(int fd, unsigned long request, void* argument) {
    // A unique_lock, because the sync branch has to release it before the end of the function.
    std::unique_lock<std::mutex> guard(fake->lock);
    const std::string& path = path_of(fd);
    if (request == FBIOGET_FSCREENINFO) {
        if (fake->failing_fscreeninfo) {
            errno = EINVAL;
            return -1;
        }
        auto* fix = static_cast<fb_fix_screeninfo*>(argument);
        std::memset(fix, 0, sizeof *fix);
        fix->smem_start = fake->fb_phys[path == "/dev/fb1" ? 1 : 0];
        return 0;
    }
    if (path == "/dev/mixer") {
        fake->mixer_values.push_back(*static_cast<int*>(argument));
        return 0;
    }
    if (path != "/dev/dsp") {
        errno = ENOTTY;
        return -1;
    }
    // For SNDCTL_DSP_GETOSPACE the argument is a structure to be filled in, so its content is not
    // read. A null argument is recorded as 0.
    int value = argument && request != SNDCTL_DSP_GETOSPACE ? *static_cast<int*>(argument) : 0;
    fake->dsp_ioctls.push_back({request, value});
    if (request == SNDCTL_DSP_SPEED) {
        // The sound driver reports the rate it really set through the same argument. A granted
        // rate of 0 means the request is accepted as it is.
        if (fake->dsp_granted_rate) *static_cast<int*>(argument) = fake->dsp_granted_rate;
        fake->dsp_rate = *static_cast<int*>(argument);
    } else if (request == SNDCTL_DSP_SYNC) {
        fake->events.push_back("sync /dev/dsp");
        if (fake->dsp_sync_blocks && !fake->dsp_writes.empty() && fake->dsp_rate > 0) {
            size_t bytes = fake->dsp_writes.back().bytes;
            // Playing time of the last write at four bytes per sample frame: 4096 bytes at 44100
            // Hz take 4096 * 1000000 / 176400 = 23219 microseconds.
            auto played = std::chrono::microseconds(bytes * 1000000 / (4 * fake->dsp_rate));
            // Other threads must be able to use the fake during the sleep. Nothing shared is
            // touched after this point.
            guard.unlock();
            std::this_thread::sleep_for(played);
        }
    } else if (request == SNDCTL_DSP_GETOSPACE) {
        std::memset(argument, 0, sizeof(audio_buf_info));
    }
    return 0;
}

int fake_fcntl(int, int, int) { return 0; }

void* fake_mmap(void*, size_t length, int, int, int fd, off_t offset) {
    std::lock_guard<std::mutex> guard(fake->lock);
    const std::string& path = path_of(fd);
    const uint64_t where = static_cast<uint64_t>(offset);
    if (path == "/dev/fb0" || path == "/dev/fb1") {
        int i = path == "/dev/fb1";
        // In failing_mmap a framebuffer goes by 0xFB0 or 0xFB1, while mappings of /dev/mem go by
        // their physical address.
        if (fake->failing_mmap.count(0xFB0 + i) || length > fake->fb[i].size()) return MAP_FAILED;
        return fake->fb[i].data();
    }
    if (path != "/dev/mem" || fake->failing_mmap.count(where)) return MAP_FAILED;
    if (where == 0xC0000000 && length == 0x10000) return fake->regs;
    // The whole range must lie within these 16 MB: 0x2000 bytes from 0x3FFF000 would end at
    // 0x4001000 and are refused.
    if (where >= 0x3000000 && where + length <= 0x4000000) return fake->phys_at(where);
    return MAP_FAILED;
}

int fake_munmap(void*, size_t) { return 0; }

int fake_usleep(unsigned microseconds) {
    std::lock_guard<std::mutex> guard(fake->lock);
    // Only adds the time up, so waits in the layer cost a test nothing.
    fake->usleep_total += microseconds;
    return 0;
}

int fake_system(const char*) { return 0; }

int fake_execl(const char* path, const char*) {
    std::lock_guard<std::mutex> guard(fake->lock);
    fake->execs.push_back(path);
    fake->events.push_back(std::string("execl ") + path);
    // A successful execl does not return, so the fake records the path and then reports failure.
    errno = ENOENT;
    return -1;
}

int fake_chdir(const char* path) {
    std::lock_guard<std::mutex> guard(fake->lock);
    fake->chdirs.push_back(path);
    return fake->chdir_fails ? -1 : 0;
}

int fake_fcloseall() {
    std::lock_guard<std::mutex> guard(fake->lock);
    fake->fcloseall_calls++;
    fake->events.push_back("fcloseall");
    return 0;
}

uint32_t fake_timer() {
    // With a step set, time moves only when read: value 100 and step 10 give 100, then 110.
    // Otherwise it follows the real clock at 7372800 ticks a second, about 7372 for a millisecond.
    // The caller holds the lock.
    if (fake->timer_step) {
        uint32_t v = fake->timer_value;
        fake->timer_value += fake->timer_step;
        return v;
    }
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    auto ns = duration_cast<nanoseconds>(steady_clock::now() - start).count();
    return fake->timer_value + static_cast<uint32_t>(ns * 7372800 / 1000000000);
}

uint8_t* reg_address(volatile void* window, uint32_t offset) {
    return const_cast<uint8_t*>(static_cast<volatile uint8_t*>(window)) + offset;
}

uint16_t fake_read16(volatile void* window, uint32_t offset) {
    std::lock_guard<std::mutex> guard(fake->lock);
    uint16_t v;
    std::memcpy(&v, reg_address(window, offset), 2);
    return v;
}

void fake_write16(volatile void* window, uint32_t offset, uint16_t value) {
    std::lock_guard<std::mutex> guard(fake->lock);
    // The value is stored as well as listed, so a later read of the register returns it.
    std::memcpy(reg_address(window, offset), &value, 2);
    fake->writes.push_back({offset, value, 16});
}

uint32_t fake_read32(volatile void* window, uint32_t offset) {
    std::lock_guard<std::mutex> guard(fake->lock);
    // The timer register is computed on each read and not taken from the register memory.
    if (offset == 0xA00) {
        fake->timer_reads++;
        return fake_timer();
    }
    uint32_t v;
    std::memcpy(&v, reg_address(window, offset), 4);
    return v;
}

void fake_write32(volatile void* window, uint32_t offset, uint32_t value) {
    std::lock_guard<std::mutex> guard(fake->lock);
    std::memcpy(reg_address(window, offset), &value, 4);
    fake->writes.push_back({offset, value, 32});
}

// Filled by position, so the order has to match the members of HwPlatform.
const HwPlatform fake_platform = {
    fake_open, fake_close, fake_read, fake_write, fake_ioctl, fake_fcntl,
    fake_mmap, fake_munmap, fake_usleep, fake_system, fake_execl, fake_chdir,
    fake_fcloseall, ::puts, [] {}, fake_read16, fake_write16, fake_read32, fake_write32,
};

}  // namespace

const HwPlatform* hw_platform_default() { return &fake_platform; }

uint16_t FakeHandheld::reg(uint32_t offset) const {
    uint16_t v;
    std::memcpy(&v, regs + offset, 2);
    return v;
}

// Bypasses the list of writes, so values a test prepares are not mistaken for the layer's own.
void FakeHandheld::set_reg(uint32_t offset, uint16_t value) { std::memcpy(regs + offset, &value, 2); }

// Matches the exact start offset in order of writing, whatever the width: a 32-bit write at 0x2908
// is not found under 0x290A.
std::vector<uint32_t> FakeHandheld::writes_to(uint32_t offset) const {
    std::vector<uint32_t> values;
    for (const FakeRegWrite& w : writes)
        if (w.offset == offset) values.push_back(w.value);
    return values;
}

// A missing event gives -1, which is below every real index, so a test of order should also make
// sure the earlier event was found.
int FakeHandheld::event_index(const std::string& event) const {
    auto it = std::find(events.begin(), events.end(), event);
    return it == events.end() ? -1 : static_cast<int>(it - events.begin());
}

int FakeHandheld::last_event_index(const std::string& event) const {
    auto it = std::find(events.rbegin(), events.rend(), event);
    // With five events and the last match at index 3, rend() - it is 4, and one less gives 3.
    return it == events.rend() ? -1 : static_cast<int>(events.rend() - it - 1);
}

void fake_handheld_install() {
    // The layer's own state first, while the old fake still serves a thread
    // that may be running.
    if (fake) hw_sound_stop();
    hw_sound_quit = 0;
    hw_sound_paused = 1;
    sound_ring_pos = 0;
    hw_first_init = 1;
    for (int& fd : hw_fds) fd = 0;
    hw_ram_timing_saved = {};
    hw_rgb_layer = {};
    for (HwLayer& layer : hw_yuv_layers) layer = {};

    // Never freed: hw_shutdown runs at exit (registered by every first
    // hw_init) and must still find a platform.
    if (!fake) fake = new FakeHandheld();
    // Resets only the FakeRecord part. The mutex cannot be assigned, and the register, memory and
    // framebuffer contents are cleared one by one below.
    static_cast<FakeRecord&>(*fake) = FakeRecord{};
    std::memset(fake->regs, 0, sizeof fake->regs);
    std::fill(fake->phys.begin(), fake->phys.end(), 0);
    for (auto& buffer : fake->fb) std::fill(buffer.begin(), buffer.end(), 0);
    open_files.clear();
    hw_platform_select(&fake_platform);
}
