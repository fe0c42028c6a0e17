// The virtual handheld that stands in for the device on a PC. The program
// reaches it only through the platform table (hw_platform_default); these
// calls are for tests and tools that set it up and look at what it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HwPlatform;

constexpr int HOST_LCD_WIDTH = 320;
constexpr int HOST_LCD_HEIGHT = 240;

// The table of the virtual handheld (also what hw_platform_default returns).
const HwPlatform* host_platform();

// Power-on state: registers, memory, clock at 0, devices closed, no input,
// settings read again from the environment (TOLVERN_HOST_*).
void host_reset();

// The TOLVERN_HOST_* settings as host_reset reads them: false, with the
// message host_reset would stop the run with, when one is not valid.
bool host_environment_valid(std::string* error);

// Time since power-on, in nanoseconds of the host's clock.
uint64_t host_clock_ns();
// Moves the virtual clock on, as if the program had waited.
void host_clock_advance(uint64_t ns);

// A clock of the test's own in place of real time, until the next host_reset:
// the host then runs as in a window without a sound card (the sound device
// plays on this clock). wait_ns is how the host waits: it returns once the
// clock has moved on by at least ns (or later, as a real wake-up may).
struct HostTimeSource {
    uint64_t (*now_ns)();
    void (*wait_ns)(uint64_t ns);
};
void host_clock_inject(const HostTimeSource* source);

// The LCD as the display controller last composed it: 320 x 240, 0x00RRGGBB.
std::vector<uint32_t> host_lcd();
uint64_t host_lcd_flips();
bool host_snapshot(const std::string& path);  // the LCD as a PNG file

// Host view of physical memory (frame buffers, second-core memory, cursor and
// YUV buffers); null outside it.
uint8_t* host_physical(uint32_t address, size_t length);
// A register's stored value, read or set without its action (power-on presets).
uint16_t host_register(uint32_t offset);
void host_register_set(uint32_t offset, uint16_t value);

// Buttons held by a test, as HwButtons bits; combined with the other sources.
void host_buttons_hold(uint32_t held);
uint32_t host_buttons_held();

// An input script in the format of TOLVERN_HOST_INPUT; false with a message
// naming the line when it is not valid.
bool host_script_load(const std::string& text, std::string* error);

// Fake joystick /dev/input/js<index>, 0 to 7.
bool host_joystick_add(int index, const std::string& name, int buttons, int axes);
void host_joystick_button(int index, int number, int value);
void host_joystick_axis(int index, int number, int value);
// Pulls the fake joystick out: its open descriptors fail with ENODEV, and
// its device file is gone.
void host_joystick_unplug(int index);

// The sound device.
enum class HostDspMode { normal, absent, no_wait };
void host_dsp_mode(HostDspMode mode);
void host_dsp_grant_rate(int rate);  // the rate SNDCTL_DSP_SPEED grants; 0: the one asked
// Off: after an open, flips do not wait for the sound thread's first call
// (for callers that emulate frames without looking at the ring).
void host_dsp_start_wait(bool wait);
struct HostDspState {
    bool open;
    int rate, bits, channels, fragment;
    uint64_t bytes_written, writes, syncs;  // since the device was opened
    uint64_t stream_start_ns, stream_end_ns;  // the time line it plays on: where it began and where it ends
};
HostDspState host_dsp_state();
int host_mixer_pcm();  // left channel in the low byte, right in the high byte

void host_battery(int level);  // what "/dev/batt" reads

// What the program asked of the handheld's system and a PC does not do: the
// commands of system, the programs of execl, the change into the menu
// program's folder ("system insmod joydev", "execl /usr/gp2x/gp2xmenu gp2xmenu", ...).
std::vector<std::string> host_commands();
