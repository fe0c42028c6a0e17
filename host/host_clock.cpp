// The virtual handheld's time. Headless, it is a virtual clock that moves only
// when the program waits (usleep, busy reads of the timer, the sound device's
// sync), so that a run gives the same result at any speed; in a window it is
// real time. The timer register, usleep and the sound device all follow it.
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/host.h"
#include "host/host_internal.h"

constexpr uint64_t CLOCK_TIMER_HZ = 7372800;
constexpr uint64_t CLOCK_STUCK_REAL_NS = 20ull * 1000 * HOST_NS_PER_MS;
constexpr int CLOCK_TIMEOUT_STATUS = 124;

struct HostClock {
    std::atomic<bool> virtual_time{true};  // also read without the lock (spin_wait)
    uint64_t now_ns = 0;
    uint64_t real_start_ns = 0;
    const HostTimeSource* source = nullptr;  // a test's clock in place of real time
    std::thread watchdog;
    bool watchdog_stop = false;
};
static HostClock& host_clock = *new HostClock;  // outlives every thread at exit

uint64_t clock_real_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

// What the clock follows when it is not virtual: real time, or a test's clock.
static uint64_t clock_source_ns() {
    return host_clock.source != nullptr ? host_clock.source->now_ns() : clock_real_ns();
}

void clock_reset_locked(bool virtual_time) {
    host_clock.virtual_time = virtual_time;
    host_clock.source = nullptr;
    host_clock.now_ns = 0;
    host_clock.real_start_ns = clock_real_ns();
}

bool clock_is_virtual() { return host_clock.virtual_time; }

static void clock_fire_locked() {
    script_run_until_locked(host_clock.now_ns);
    if (host_config.timeout_ms != 0 && host_clock.now_ns >= host_config.timeout_ms * HOST_NS_PER_MS)
        clock_timeout_exit_locked();
}

uint64_t clock_now_locked() {
    if (!host_clock.virtual_time) {
        const uint64_t real = clock_source_ns() - host_clock.real_start_ns;
        if (real > host_clock.now_ns) host_clock.now_ns = real;
    }
    return host_clock.now_ns;
}

void clock_wait_locked(HostLock& lock, uint64_t ns) {
    if (host_clock.source != nullptr) {
        lock.unlock();
        host_clock.source->wait_ns(ns);
        lock.lock();
    } else {
        host_core().wake.wait_for(lock, std::chrono::nanoseconds(ns));
    }
}

void clock_poll_locked() {
    if (host_clock.virtual_time) return;
    clock_now_locked();
    clock_fire_locked();
}

void clock_advance_locked(uint64_t ns) {
    if (!host_clock.virtual_time || ns == 0) return;
    host_clock.now_ns += ns;
    // A sync may wait for this moment; busy reads move the clock a microsecond
    // at a time, so the waiter is woken only once its moment has come.
    if (host_clock.now_ns >= host_core().clock_wake_ns) host_core().wake.notify_all();
    clock_fire_locked();
    if (host_config.speed > 0) {
        HostCore& core = host_core();
        const uint64_t due = host_clock.real_start_ns +
                             static_cast<uint64_t>(static_cast<double>(host_clock.now_ns) / host_config.speed);
        if (due > core.sleep_until_real_ns) core.sleep_until_real_ns = due;
    }
}

void clock_advance_to_locked(uint64_t target_ns) {
    if (target_ns > host_clock.now_ns) clock_advance_locked(target_ns - host_clock.now_ns);
}

uint32_t clock_timer_locked() {
    // 7,372,800 counts a second are 36,864 every 5 ms: whole periods and the
    // rest apart keep the product within 64 bits (busy waits read this often).
    constexpr uint64_t PERIOD_NS = 5000000, PERIOD_COUNTS = 36864;
    static_assert(PERIOD_COUNTS * 1000000000 / PERIOD_NS == CLOCK_TIMER_HZ);
    const uint64_t now = clock_now_locked();
    return static_cast<uint32_t>(now / PERIOD_NS * PERIOD_COUNTS + now % PERIOD_NS * PERIOD_COUNTS / PERIOD_NS);
}

void clock_timeout_exit_locked() {
    host_message("virtual time limit of %llu ms reached (TOLVERN_HOST_TIMEOUT_MS)",
                 static_cast<unsigned long long>(host_config.timeout_ms));
    sound_finish_locked();
    if (!host_config.snapshot_dir.empty()) {
        const std::string path = host_config.snapshot_dir + "/timeout.png";
        snapshot_write_png(path, display_lcd_locked());
    }
    std::fflush(nullptr);
    _exit(CLOCK_TIMEOUT_STATUS);
}

// A program that spins without ever waiting through the host stops the virtual
// clock, and with it the time limit; the watchdog ends such a run.
static void clock_watchdog() {
    HostCore& core = host_core();
    HostLock lock(core.lock);
    uint64_t seen = host_clock.now_ns;
    uint64_t since = clock_real_ns();
    while (!host_clock.watchdog_stop) {
        core.wake.wait_for(lock, std::chrono::milliseconds(200));
        const uint64_t real = clock_real_ns();
        if (host_clock.now_ns != seen) {
            seen = host_clock.now_ns;
            since = real;
        } else if (real - since >= CLOCK_STUCK_REAL_NS) {
            host_message("the program made no progress in virtual time for %llu s",
                         static_cast<unsigned long long>(CLOCK_STUCK_REAL_NS / 1000000000ull));
            clock_timeout_exit_locked();
        }
    }
}

void host_clock_inject(const HostTimeSource* source) {
    HostLock lock(host_core().lock);
    host_start_locked(lock);
    host_clock.virtual_time = false;
    host_clock.source = source;
    host_clock.now_ns = 0;
    host_clock.real_start_ns = source->now_ns();
}

void clock_watchdog_start() {
    if (host_clock.watchdog.joinable() || !host_clock.virtual_time || host_config.timeout_ms == 0) return;
    host_clock.watchdog_stop = false;
    host_clock.watchdog = std::thread(clock_watchdog);
}

void clock_watchdog_stop() {
    if (!host_clock.watchdog.joinable()) return;
    {
        HostLock lock(host_core().lock);
        host_clock.watchdog_stop = true;
    }
    host_core().wake.notify_all();
    host_clock.watchdog.join();
}
