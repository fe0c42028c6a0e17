// The platform table of the virtual handheld: device files, memory mappings,
// processes and registers as the handheld layer expects them of the device.
// Ordinary files pass through to the real system calls; other device paths
// do not exist here, so nothing reaches the PC's own /dev/mem or sound card.
#include <fcntl.h>
#include <limits.h>
#include <linux/fb.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "handheld/hw_platform.h"
#include "host/host.h"
#include "host/host_internal.h"

// Answers the program's system calls: ordinary paths and descriptors go on to the PC, while device
// ones are served by the simulated units. An opened device gets a real descriptor that is entered
// in a map, and later calls look it up there to choose the unit. Calls that reach a unit make a
// HostCall, which takes the core's lock, starts the host on first use and leaves slow work until
// the lock is released. The handheld layer comes in through the function table near the end; the
// functions after it let a test reset, inspect and steer the same state.
constexpr uint64_t WINDOW_PUMP_REAL_NS = 5 * HOST_NS_PER_MS;
// Under virtual time a helper thread that asks for 10000 microseconds really sleeps only 1000.
constexpr unsigned OTHER_THREAD_SLEEP_LIMIT_US = 1000;
// Longest time host_spin_wait holds a spinning thread when no other thread calls.
constexpr uint64_t SPIN_WAIT_LIMIT_NS = 5 * HOST_NS_PER_MS;

enum class DeviceKind { fb, mem, dsp, mixer, batt, joystick };

struct HostFile {
    DeviceKind kind;
    int index;  // frame buffer 0 or 1, or the joystick's event queue
    // Flags as given to open and changed by F_SETFL; the descriptor of /dev/null behind the entry
    // does not know them.
    int status_flags;
};

struct HostFiles {
    std::map<int, HostFile> open;  // by descriptor, each a real descriptor of /dev/null
    // Raw level that reads of the battery device return as two bytes; each reset replaces it with
    // the configured one.
    int battery = 900;
};

static HostCore& core = *new HostCore;  // outlives every thread at exit
static HostFiles host_files;
static uint64_t window_last_pump_ns;  // main thread only
// Counts the calls of the thread that asks; only HostCall raises it.
static thread_local uint64_t thread_calls;

uint64_t host_thread_calls() { return thread_calls; }

HostCore& host_core() { return core; }

// Means something only after host_start_locked or host_reset has recorded the thread that called
// it.
bool host_on_main_thread() { return pthread_equal(core.main_thread, pthread_self()) != 0; }

void host_message(const char* format, ...) {
    // Longer messages are cut to 511 characters.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // Straight to the descriptor: the program closes the stdio streams at exit.
    dprintf(STDERR_FILENO, "tolvern host: %s\n", text);
}

// Closes descriptors only and does not tell the sound or joystick units, whose own resets follow
// in host_units_reset_locked.
static void files_close_all_locked() {
    for (auto& [fd, file] : host_files.open) close(fd);
    host_files.open.clear();
}

// Brings all units to their starting state, at the first start and at each host_reset. The
// configuration is read first, because the battery level, WAV path, mode and input script used
// below come from it.
static void host_units_reset_locked() {
    config_read_environment();
    files_close_all_locked();
    host_files.battery = host_config.battery;
    core.commands.clear();
    core.snapshot_jobs.clear();
    core.sleep_until_real_ns = 0;
    core.present_due = false;
    memory_reset_locked();
    registers_reset_locked();
    display_reset_locked();
    sound_reset_locked();
    input_reset_locked();
    joystick_reset_locked();
    script_clear_locked();
    wav_open(host_config.wav_path);
    // The mode must be settled before the steps below: if the window cannot open, the run turns
    // headless, so no audio output is started and the clock is reset for a headless run.
    if (host_config.mode == HostMode::window && !window_open()) host_config.mode = HostMode::headless;
    if (host_config.mode == HostMode::headless) window_close();
    if (host_config.mode == HostMode::window) audio_out_start();
    clock_reset_locked(host_config.mode == HostMode::headless);
    std::string error;
    if (!host_config.input_path.empty() && !script_load_file_locked(host_config.input_path, &error)) {
        host_message("TOLVERN_HOST_INPUT: %s", error.c_str());
        std::fflush(nullptr);
        _exit(2);  // the host lock is held: no exit handlers
    }
    script_run_until_locked(0);
}

// The inner block gives the lock back before the watchdog is stopped and the window closed.
static void host_finish() {
    {
        HostLock lock(core.lock);
        sound_finish_locked();
    }
    clock_watchdog_stop();
    window_close();
}

// The lock must be held on entry and is held again on return, but is released in between, so
// callers should not carry anything read from shared state across this call. The thread that gets
// here first becomes the main thread.
void host_start_locked(HostLock& lock) {
    if (core.started) return;
    // Set before the lock is released below: another thread that gets in meanwhile must find the
    // host started, or it would reset everything a second time.
    core.started = true;
    core.main_thread = pthread_self();
    host_units_reset_locked();
    lock.unlock();
    clock_watchdog_start();
    lock.lock();
    std::atexit(host_finish);
}

// One call of the table: counted, with the clock brought up to date; work
// that must not hold the lock (snapshots, the throttle, the window) is done
// on the way out.
class HostCall {
public:
    HostCall() : lock(core.lock, std::defer_lock) {
        const bool main_thread = core.started && host_on_main_thread();
        // Pumps at most once per 5 ms of real time, and before the lock is taken. With calls at 0,
        // 3 and 6 ms after a long pause, the first and the last pump.
        if (main_thread && window_is_open() && clock_real_ns() - window_last_pump_ns >= WINDOW_PUMP_REAL_NS) {
            window_last_pump_ns = clock_real_ns();
            window_pump();
        }
        lock.lock();
        host_start_locked(lock);
        thread_calls++;
        if (host_on_main_thread()) {
            core.main_calls++;
        } else {
            // host_spin_wait compares this count to learn that another thread has called, which
            // ends its wait.
            core.other_calls++;
            core.wake.notify_all();
        }
        clock_poll_locked();
    }
    // Collects its work from the shared state under the lock, then releases it and does the slow
    // part. The lock must be held when this runs, so a method that unlocks it for a while has to
    // lock it again before returning.
    ~HostCall() {
        std::vector<HostSnapshotJob> jobs;
        // The swap leaves the shared list empty, so each snapshot is written once.
        jobs.swap(core.snapshot_jobs);
        const uint64_t sleep_until = core.sleep_until_real_ns;
        const bool main_thread = host_on_main_thread();
        std::vector<uint32_t> frame;
        // The picture is copied while the lock is held, since other threads may change the display
        // once it is released. Only the main thread shows frames; one that falls due during
        // another thread's call waits for the main thread's next call.
        if (main_thread && core.present_due && window_is_open()) {
            const uint32_t* lcd = display_lcd_locked();
            frame.assign(lcd, lcd + HOST_LCD_W * HOST_LCD_H);
        }
        if (main_thread) core.present_due = false;
        lock.unlock();
        for (const HostSnapshotJob& job : jobs) snapshot_write_png(job.path, job.pixels.data());
        // Zero means no throttle: both sides of the test below are then 0 and no sleep follows.
        const uint64_t now = sleep_until != 0 ? clock_real_ns() : 0;  // a throttle is rare: no clock read
        if (sleep_until > now) {
            const uint64_t ns = sleep_until - now;
            // Splits the wait into seconds and the rest: 1500000000 ns become 1 s and 500000000
            // ns.
            timespec pause{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
            nanosleep(&pause, nullptr);
        }
        if (!frame.empty()) window_present(frame.data());
    }
    HostLock lock;
};

// Turns the units' convention, a negative error number, into that of the system calls: -ENOENT
// sets errno to ENOENT and returns -1. Results from zero up pass through and leave errno alone.
template <typename T>
static T with_errno(long result) {
    if (result < 0) {
        errno = static_cast<int>(-result);
        return static_cast<T>(-1);
    }
    return static_cast<T>(result);
}

// The path as the kernel would resolve it, without following links: absolute,
// with "//", "." and ".." taken out.
static std::string normal_path(const char* path) {
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[PATH_MAX];
        full = std::string(getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/") + "/" + full;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    // Takes one part between slashes per round. "/a//../b" yields an empty part, "a", another
    // empty part, ".." which removes "a", and "b", so the result is "/b". A ".." at the root has
    // nothing to remove and is ignored.
    while (start <= full.size()) {
        size_t end = full.find('/', start);
        if (end == std::string::npos) end = full.size();
        const std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// Accepts one or two digits after the prefix: "js7" gives 7 and "js12" gives 12, while "js",
// "js123" and "js1x" give -1.
static int joystick_number(const std::string& path) {
    const std::string prefix = "/dev/input/js";
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size() || path.size() > prefix.size() + 2)
        return -1;
    int n = 0;
    for (size_t i = prefix.size(); i < path.size(); i++) {
        if (path[i] < '0' || path[i] > '9') return -1;
        n = n * 10 + (path[i] - '0');
    }
    return n;
}

// The slash in the comparison keeps names such as "/device" out.
static bool is_device_path(const std::string& path) { return path.compare(0, 5, "/dev/") == 0 || path == "/dev"; }

// A real descriptor reserves its number in the process, so no ordinary file can share a key of the
// map while the entry is open. Creation flags are dropped because F_GETFL does not report them on
// Linux either. Returns a negative error number for with_errno.
static int add_file_locked(DeviceKind kind, int index, int flags) {
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) return -errno;
    host_files.open[fd] = {kind, index, flags & ~(O_CREAT | O_EXCL | O_TRUNC)};
    return fd;
}

static int host_open(const char* path, int flags) {
    if (path == nullptr) return with_errno<int>(-EFAULT);
    std::string name = normal_path(path);
    char resolved[PATH_MAX];
    // A link elsewhere that leads into /dev is followed here, so that it reaches the simulated
    // device and not the PC's. If realpath fails, as for a file yet to be created, the name stays
    // as it is.
    if (!is_device_path(name) && realpath(path, resolved) != nullptr && is_device_path(resolved)) name = resolved;
    if (!is_device_path(name)) return open(path, flags, 0666);
    if (name == "/dev/null" || name == "/dev/zero" || name == "/dev/urandom") return open(name.c_str(), flags);

    HostCall call;
    // Stays the answer for unknown device paths, and for a joystick that is not declared when no
    // window is used.
    long result = -ENOENT;
    const int joystick = joystick_number(name);
    if (name == "/dev/fb0" || name == "/dev/fb1") {
        result = add_file_locked(DeviceKind::fb, name[7] - '0', flags);
    } else if (name == "/dev/mem") {
        result = add_file_locked(DeviceKind::mem, 0, flags);
    } else if (name == "/dev/dsp") {
        // The sound unit may refuse the open, so it is asked before a descriptor is made. If the
        // descriptor then fails, the unit is closed again, as no later close could reach it.
        result = sound_open_locked();
        if (result == 0) {
            result = add_file_locked(DeviceKind::dsp, 0, flags);
            if (result < 0) sound_close_locked();
        }
    } else if (name == "/dev/mixer") {
        result = add_file_locked(DeviceKind::mixer, 0, flags);
    } else if (name == "/dev/batt") {
        result = add_file_locked(DeviceKind::batt, 0, flags);
    } else if (joystick >= 0 && joystick_exists_locked(joystick)) {
        // The entry's index holds the queue id, not the joystick number, so two opens of one
        // joystick read their events separately.
        const int queue = joystick_open_locked(joystick);
        result = add_file_locked(DeviceKind::joystick, queue, flags);
        if (result < 0) joystick_close_locked(queue);
    } else if (joystick >= 0 && host_config.mode == HostMode::window) {
        // This descriptor is not entered in the map, so later reads and ioctls on it go straight
        // to the PC. The lock is taken again because the end of the HostCall expects it.
        call.lock.unlock();  // the PC's own joysticks serve the window
        const int fd = open(name.c_str(), flags);
        call.lock.lock();
        return fd;
    }
    return with_errno<int>(result);
}

// The pointer leads into the map and is good only until the entry is erased, with the lock held
// throughout.
static const HostFile* find_file_locked(int fd) {
    const auto found = host_files.open.find(fd);
    return found == host_files.open.end() ? nullptr : &found->second;
}

// Asked before a HostCall is made, as that holds the same lock. The lock is free between the two,
// so another thread may close the descriptor meanwhile; callers therefore look it up again and
// answer EBADF if it has gone.
static bool is_host_file(int fd) {
    HostLock lock(core.lock);
    return host_files.open.count(fd) != 0;
}

static int host_close(int fd) {
    if (!is_host_file(fd)) return close(fd);
    HostCall call;
    const HostFile* file = find_file_locked(fd);
    if (file == nullptr) return with_errno<int>(-EBADF);
    // The units are released before the erase, which would leave the file pointer dangling.
    if (file->kind == DeviceKind::dsp) sound_close_locked();
    if (file->kind == DeviceKind::joystick) joystick_close_locked(file->index);
    host_files.open.erase(fd);
    // Closed after the erase: once the number is free, another thread's ordinary open may receive
    // it, and an entry still in the map would make that file look like a device.
    close(fd);
    return 0;
}

static ssize_t host_read(int fd, void* buffer, size_t count) {
    if (!is_host_file(fd)) return read(fd, buffer, count);
    HostCall call;
    const HostFile* file = find_file_locked(fd);
    if (file == nullptr) return with_errno<ssize_t>(-EBADF);
    if (file->kind == DeviceKind::joystick) return with_errno<ssize_t>(joystick_read_locked(file->index, buffer, count));
    if (file->kind != DeviceKind::batt) return with_errno<ssize_t>(-EINVAL);
    // Low byte first: 900 is 0x0384 and reads as 0x84, 0x03. There is no file position, so each
    // read starts again at the low byte, and a count of 1 gets that byte alone.
    const uint8_t level[2] = {static_cast<uint8_t>(host_files.battery), static_cast<uint8_t>(host_files.battery >> 8)};
    const size_t n = std::min(count, sizeof level);
    std::memcpy(buffer, level, n);
    return static_cast<ssize_t>(n);
}

static ssize_t host_write(int fd, const void* buffer, size_t count) {
    if (!is_host_file(fd)) return write(fd, buffer, count);
    HostCall call;
    const HostFile* file = find_file_locked(fd);
    if (file == nullptr) return with_errno<ssize_t>(-EBADF);
    if (file->kind != DeviceKind::dsp) return with_errno<ssize_t>(-EINVAL);
    return with_errno<ssize_t>(sound_write_locked(call.lock, buffer, count));
}

static int fb_ioctl_locked(int fb, unsigned long request, void* argument) {
    if (argument == nullptr) return -EFAULT;
    if (request == FBIOGET_FSCREENINFO) {
        fb_fix_screeninfo fix{};
        std::snprintf(fix.id, sizeof fix.id, "handheld fb%d", fb);
        // The same physical address reaches these bytes through /dev/mem, as both mappings use the
        // one RAM file.
        fix.smem_start = HOST_FB_PHYS[fb];
        fix.smem_len = HOST_FB_BYTES;
        fix.type = FB_TYPE_PACKED_PIXELS;
        fix.visual = FB_VISUAL_TRUECOLOR;
        // Bytes, not pixels: two for each pixel, in step with the 16 bits reported by
        // FBIOGET_VSCREENINFO.
        fix.line_length = HOST_LCD_W * 2;
        std::memcpy(argument, &fix, sizeof fix);
        return 0;
    }
    if (request == FBIOGET_VSCREENINFO) {
        fb_var_screeninfo var{};
        var.xres = var.xres_virtual = HOST_LCD_W;
        var.yres = var.yres_virtual = HOST_LCD_H;
        var.bits_per_pixel = 16;
        std::memcpy(argument, &var, sizeof var);
        return 0;
    }
    return -EINVAL;
}

static int host_ioctl(int fd, unsigned long request, void* argument) {
    if (!is_host_file(fd)) return ioctl(fd, request, argument);
    HostCall call;
    const HostFile* file = find_file_locked(fd);
    if (file == nullptr) return with_errno<int>(-EBADF);
    switch (file->kind) {
    case DeviceKind::fb: return with_errno<int>(fb_ioctl_locked(file->index, request, argument));
    case DeviceKind::dsp: return with_errno<int>(sound_ioctl_locked(call.lock, request, argument));
    case DeviceKind::mixer: return with_errno<int>(mixer_ioctl_locked(request, argument));
    case DeviceKind::joystick: return with_errno<int>(joystick_ioctl_locked(file->index, request, argument));
    // The memory and battery devices have no ioctls.
    default: return with_errno<int>(-ENOTTY);
    }
}

static int host_fcntl(int fd, int command, int argument) {
    if (!is_host_file(fd)) return fcntl(fd, command, argument);
    HostCall call;
    auto found = host_files.open.find(fd);
    if (found == host_files.open.end()) return with_errno<int>(-EBADF);
    if (command == F_GETFL) return found->second.status_flags;
    if (command == F_SETFL) {
        // Only these two flags can change after the open; the access mode stays. A file opened
        // with O_RDWR and then set to O_NONBLOCK reports both.
        const int settable = O_APPEND | O_NONBLOCK;
        found->second.status_flags = (found->second.status_flags & ~settable) | (argument & settable);
        return 0;
    }
    // Close-on-exec belongs to the real descriptor, so the kernel answers. Other commands are
    // refused, among them F_DUPFD, whose copy would have no entry in the map.
    if (command == F_GETFD || command == F_SETFD) return fcntl(fd, command, argument);
    return with_errno<int>(-EINVAL);
}

static void* host_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    if (fd < 0 || !is_host_file(fd)) return mmap(address, length, protection, flags, fd, offset);
    HostCall call;
    const HostFile* file = find_file_locked(fd);
    void* result = MAP_FAILED;
    // Remains the error for devices that cannot be mapped and for a negative offset; the memory
    // functions set their own when they refuse a range.
    errno = ENODEV;
    if (file != nullptr && offset >= 0) {
        if (file->kind == DeviceKind::mem)
            result = memory_map_mem_locked(length, protection, flags, static_cast<uint64_t>(offset));
        else if (file->kind == DeviceKind::fb)
            result = memory_map_fb_locked(file->index, length, protection, flags, static_cast<uint64_t>(offset));
    }
    return result;
}

static int host_munmap(void* address, size_t length) { return munmap(address, length); }

static int host_usleep(unsigned microseconds) {
    HostCall call;
    if (clock_is_virtual()) {
        if (host_on_main_thread()) {
            // No real time passes here. The value is widened before the multiplication, since
            // 5000000 microseconds are 5000000000 ns, more than 32 bits hold.
            clock_advance_locked(uint64_t{microseconds} * 1000);
            return 0;
        }
        // A helper thread's sleep is no wait of the program's own: it passes
        // no virtual time, only a little real time.
        microseconds = std::min(microseconds, OTHER_THREAD_SLEEP_LIMIT_US);
    }
    // Other threads can call the host during the sleep; the lock is taken back for the end of the
    // HostCall.
    call.lock.unlock();
    const int result = usleep(microseconds);
    call.lock.lock();
    return result;
}

static void record_locked(const std::string& line) {
    core.commands.push_back(line);
    if (host_config.verbose) host_message("not done on a PC: %s", line.c_str());
}

static const char* text_or_null(const char* text) { return text != nullptr ? text : "(null)"; }

static int host_system(const char* command) {
    HostCall call;
    record_locked(std::string("system ") + text_or_null(command));
    return 0;
}

// A real execl returns only on failure, so after recording the command this must report an error,
// and the program goes on.
static int host_execl(const char* path, const char* arg0) {
    HostCall call;
    record_locked(std::string("execl ") + text_or_null(path) + " " + text_or_null(arg0));
    return with_errno<int>(-ENOSYS);
}

// The handheld's own folder exists on the device only: the change into it is
// recorded and succeeds, and the process stays where it is.
static const char HANDHELD_MENU_DIR[] = "/usr/gp2x";

static int host_chdir(const char* path) {
    // The normalised path is compared, so "/usr/gp2x/" matches as well; a null path is left to the
    // real call.
    if (path == nullptr || normal_path(path) != HANDHELD_MENU_DIR) return chdir(path);
    HostCall call;
    record_locked(std::string("chdir ") + HANDHELD_MENU_DIR);
    return 0;
}

// The streams stay open on a PC, where the process goes on (a test runner
// keeps its output); what they hold is written out as closing would.
static int host_fcloseall() {
    HostCall call;
    record_locked("fcloseall");
    std::fflush(nullptr);
    return 0;
}

// The hardware layer's banner says the device is taken over, which on a PC is
// only of interest when asked for.
static int host_puts(const char* line) {
    HostCall call;
    return host_config.verbose ? std::puts(line) : 0;
}

// In real time a spinning thread sleeps until another thread calls the host
// (the sound thread moves the ring just before it reads the timer) or a few
// milliseconds have passed. Virtual time does not see the call: a headless
// run is unchanged (and headless the call does not even take the lock).
static void host_spin_wait() {
    // Asked again below, because before the first start it is not yet known which clock the run
    // will use.
    if (core.started && clock_is_virtual()) return;
    HostLock lock(core.lock);
    host_start_locked(lock);
    if (clock_is_virtual()) return;
    const uint64_t calls = core.other_calls, until = clock_now_locked() + SPIN_WAIT_LIMIT_NS;
    // Both conditions are tested after each wait, so waking early for another reason only leads to
    // a wait for the time that is left.
    for (uint64_t now = clock_now_locked(); core.other_calls == calls && now < until; now = clock_now_locked())
        clock_wait_locked(lock, until - now);
}

// The mapped address is ignored in all four register calls; the offset alone names the register.
static uint16_t host_reg_read16(volatile void*, uint32_t offset) {
    HostCall call;
    return registers_read16_locked(call.lock, offset);
}

static void host_reg_write16(volatile void*, uint32_t offset, uint16_t value) {
    HostCall call;
    registers_write16_locked(call.lock, offset, value);
}

static uint32_t host_reg_read32(volatile void*, uint32_t offset) {
    HostCall call;
    return registers_read32_locked(call.lock, offset);
}

static void host_reg_write32(volatile void*, uint32_t offset, uint32_t value) {
    HostCall call;
    registers_write32_locked(call.lock, offset, value);
}

// The entries are matched by position, so their order must be that of the fields of HwPlatform.
static const HwPlatform host_table = {
    host_open,  host_close,   host_read,   host_write,      host_ioctl,       host_fcntl,
    host_mmap,  host_munmap,  host_usleep, host_system,     host_execl,       host_chdir,
    host_fcloseall, host_puts, host_spin_wait, host_reg_read16,
    host_reg_write16, host_reg_read32, host_reg_write32,
};

const HwPlatform* host_platform() { return &host_table; }
const HwPlatform* hw_platform_default() { return &host_table; }

// The watchdog is stopped before the lock is taken and started after it is released. On a host not
// yet started, host_start_locked does the whole work, watchdog included. The calling thread
// becomes the main thread.
void host_reset() {
    clock_watchdog_stop();
    HostLock lock(core.lock);
    if (!core.started) {
        host_start_locked(lock);
        return;
    }
    core.main_thread = pthread_self();
    host_units_reset_locked();
    lock.unlock();
    clock_watchdog_start();
}

// Takes the plain lock and not a HostCall, so looking at the time is not counted as a call and
// does not bring the clock up to date.
uint64_t host_clock_ns() {
    HostLock lock(core.lock);
    host_start_locked(lock);
    return clock_now_locked();
}

// Uses a HostCall, so that snapshots and frames that fall due on the way are written and shown
// when it ends.
void host_clock_advance(uint64_t ns) {
    HostCall call;
    clock_advance_locked(ns);
}

std::vector<uint32_t> host_lcd() {
    HostLock lock(core.lock);
    host_start_locked(lock);
    const uint32_t* lcd = display_lcd_locked();
    return std::vector<uint32_t>(lcd, lcd + HOST_LCD_W * HOST_LCD_H);
}

uint64_t host_lcd_flips() {
    HostLock lock(core.lock);
    return display_flips_locked();
}

// Returns null for a range outside RAM. The pointer stays valid across host_reset, which clears
// the memory without mapping it anew, but its bytes are read and written without the lock.
uint8_t* host_physical(uint32_t address, size_t length) {
    HostLock lock(core.lock);
    host_start_locked(lock);
    return const_cast<uint8_t*>(memory_at(address, length));
}

uint16_t host_register(uint32_t offset) {
    HostLock lock(core.lock);
    host_start_locked(lock);
    return registers_peek16(offset);
}

void host_register_set(uint32_t offset, uint16_t value) {
    HostLock lock(core.lock);
    host_start_locked(lock);
    registers_poke16(offset, value);
}

void host_battery(int level) {
    HostLock lock(core.lock);
    host_start_locked(lock);
    // Kept to 16 bits because a read returns two bytes. The start comes first, as it would replace
    // the level with the configured one.
    host_files.battery = std::clamp(level, 0, 0xFFFF);
}

// A copy of what was recorded since the last reset, oldest first.
std::vector<std::string> host_commands() {
    HostLock lock(core.lock);
    return core.commands;
}
