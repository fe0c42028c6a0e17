// What the units of the virtual handheld share with each other; nothing here
// is seen by the program, which reaches the host only through the platform
// table. Every function named *_locked runs with the host lock held.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

using HostLock = std::unique_lock<std::mutex>;

constexpr int HOST_LCD_W = 320;
constexpr int HOST_LCD_H = 240;
constexpr uint64_t HOST_NS_PER_MS = 1000000;

// ---- core (host_platform.cpp) ----
struct HostSnapshotJob {
    std::string path;
    std::vector<uint32_t> pixels;
};

struct HostCore {
    std::mutex lock;
    std::condition_variable wake;  // any change another thread may be waiting for
    bool started = false;
    pthread_t main_thread{};
    uint64_t main_calls = 0;   // table calls made by the main thread
    uint64_t other_calls = 0;  // table calls made by any other thread
    std::vector<HostSnapshotJob> snapshot_jobs;  // written once the lock is released
    uint64_t sleep_until_real_ns = 0;            // throttle, slept once the lock is released
    bool present_due = false;                    // a flip composed a new LCD for the window
    uint64_t clock_wake_ns = UINT64_MAX;         // a thread waits for the virtual clock to reach this
    std::vector<std::string> commands;           // system and execl, recorded and never run
};
HostCore& host_core();
bool host_on_main_thread();
uint64_t host_thread_calls();  // table calls made so far by the calling thread
void host_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void host_start_locked(HostLock& lock);

// ---- configuration (host_config.cpp) ----
enum class HostMode { window, headless };
struct HostConfig {
    HostMode mode = HostMode::headless;
    double speed = 0;  // headless: at most this multiple of real time; 0 = as fast as possible
    std::string input_path;
    std::string snapshot_dir = ".";
    std::string wav_path;
    int battery = 900;
    uint64_t timeout_ms = 0;  // 0 = no limit
    bool verbose = false;     // also report what the PC leaves undone
};
extern HostConfig host_config;
// The settings from the environment: false, with the message that names the
// variable, when one is not valid.
bool config_from_environment(HostConfig* out, std::string* error);
void config_read_environment();  // ends the run with status 2 on a bad value

// ---- clock (host_clock.cpp) ----
void clock_reset_locked(bool virtual_time);
bool clock_is_virtual();
uint64_t clock_now_locked();  // ns since power-on; follows real time in window mode
void clock_advance_locked(uint64_t ns);
void clock_advance_to_locked(uint64_t target_ns);
uint32_t clock_timer_locked();           // the 7,372,800 Hz counter
void clock_poll_locked();                // real time: fire what fell due
void clock_wait_locked(HostLock& lock, uint64_t ns);  // real time: about ns, or until woken
uint64_t clock_real_ns();                // monotonic real time
void clock_watchdog_start();
void clock_watchdog_stop();
[[noreturn]] void clock_timeout_exit_locked();

// ---- physical memory (host_memory.cpp) ----
constexpr uint32_t HOST_FB_PHYS[2] = {0x02000000, 0x02040000};
constexpr uint32_t HOST_FB_BYTES = 0x40000;
constexpr uint32_t HOST_RAM_PHYS = 0x02000000;
constexpr uint32_t HOST_RAM_BYTES = 0x02000000;
constexpr uint32_t HOST_WINDOW_PHYS = 0xC0000000;
constexpr uint32_t HOST_WINDOW_BYTES = 0x10000;
void memory_reset_locked();
void* memory_map_mem_locked(size_t length, int protection, int flags, uint64_t physical);
void* memory_map_fb_locked(int fb, size_t length, int protection, int flags, uint64_t offset);
const uint8_t* memory_at(uint32_t physical, size_t length);  // host view, null outside RAM
uint8_t* memory_window();

// ---- registers (host_registers.cpp) ----
void registers_reset_locked();
uint16_t registers_read16_locked(HostLock& lock, uint32_t offset);
void registers_write16_locked(HostLock& lock, uint32_t offset, uint16_t value);
uint32_t registers_read32_locked(HostLock& lock, uint32_t offset);
void registers_write32_locked(HostLock& lock, uint32_t offset, uint32_t value);
uint16_t registers_peek16(uint32_t offset);  // stored value, no action
void registers_poke16(uint32_t offset, uint16_t value);

// ---- display controller (host_display.cpp) ----
void display_reset_locked();
void display_palette_index_locked(uint16_t value);
void display_palette_data_locked(uint16_t value);
void display_gamma_index_locked(uint16_t value);
void display_gamma_data_locked(uint16_t value);
void display_flip_locked();  // a flip of any layer: compose the LCD again
const uint32_t* display_lcd_locked();
uint64_t display_flips_locked();

// ---- sound (host_sound.cpp) ----
void sound_reset_locked();
int sound_open_locked();  // 0 or -errno
void sound_close_locked();
long sound_write_locked(HostLock& lock, const void* data, size_t count);
int sound_ioctl_locked(HostLock& lock, unsigned long request, void* argument);
int mixer_ioctl_locked(unsigned long request, void* argument);
void sound_poll_locked(HostLock& lock);  // the main thread read the buttons
void sound_flip_locked(HostLock& lock);  // the main thread flipped the RGB layer
void sound_finish_locked();

// ---- audio out to the sound card (host_audio_out.cpp, window mode) ----
void audio_out_start();  // the sound library, once; main thread
bool audio_out_configure(int rate, int bits, int channels);
void audio_out_push(const void* data, size_t count);
size_t audio_out_queued();
bool audio_out_behind();  // a card that plays in real time holds more than it should: it is slower than the PC's clock
// The card's pull of `length` bytes (SDL's audio thread): silence until the
// start cushion is queued, then the queue, silence where it ran dry.
void audio_out_fill(uint8_t* stream, int length);
void audio_out_close();
void audio_out_set_volume(int left, int right);

// ---- WAV recording (host_wav.cpp) ----
void wav_open(const std::string& path);
void wav_append(int rate, int bits, int channels, const void* data, size_t count);
void wav_close();

// ---- input (host_input.cpp) ----
void input_reset_locked();
uint32_t input_held_locked();  // HwButtons bits
void input_set_script_locked(uint32_t held);
void input_set_api_locked(uint32_t held);
// The window's keys and controllers: held now, and pressed since the last
// call (shown until the program has read the buttons once, even if let go).
void input_set_keys_locked(uint32_t held, uint32_t pressed);
// Acts as the quit keys; in real time, a program still running 3 s later is ended.
void input_close_window_locked();
uint64_t input_polls_locked();
void input_poll_locked(HostLock& lock);  // a read of the direction register
uint32_t input_button_mask(const std::string& name);  // 0 when unknown

// ---- input script (host_script.cpp) ----
bool script_load_text_locked(const std::string& text, std::string* error);
bool script_load_file_locked(const std::string& path, std::string* error);
void script_clear_locked();
void script_run_until_locked(uint64_t now_ns);
uint64_t script_next_time_locked();  // UINT64_MAX when nothing is left

// ---- joysticks (host_joystick.cpp) ----
constexpr int HOST_JOYSTICKS = 8;
void joystick_reset_locked();
bool joystick_declare_locked(int index, const std::string& name, int buttons, int axes);
bool joystick_exists_locked(int index);
int joystick_open_locked(int index);  // a queue id, -1 when absent
void joystick_close_locked(int queue);
void joystick_button_locked(int index, int number, int value);
void joystick_axis_locked(int index, int number, int value);
void joystick_unplug_locked(int index);
long joystick_read_locked(int queue, void* buffer, size_t count);
int joystick_ioctl_locked(int queue, unsigned long request, void* argument);

// ---- presenters ----
struct HostRect {
    int x, y, w, h;
};
HostRect window_picture_rect(int width, int height);  // where the LCD goes in a window this size
bool window_open();  // main thread
void window_present(const uint32_t* lcd);
void window_pump();  // events: keys, controllers, close
void window_close();
bool window_is_open();

// ---- snapshots (host_snapshot.cpp) ----
void snapshot_defer_locked(const std::string& name);  // into the snapshot folder
bool snapshot_write_png(const std::string& path, const uint32_t* pixels);
