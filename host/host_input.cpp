// The handheld's buttons, as HwButtons bits, from every source at once: the
// input script, a test, the window's keyboard and game controllers. Closing
// the window takes them over with the quit keys.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "host/host.h"
#include "host/host_internal.h"

constexpr uint32_t BUTTON_START = 1u << 8, BUTTON_SELECT = 1u << 9, BUTTON_L = 1u << 10, BUTTON_R = 1u << 11;
constexpr uint64_t QUIT_GRACE_NS = 3000 * HOST_NS_PER_MS;

struct ButtonName {
    const char* name;
    uint32_t mask;
};
static const ButtonName button_names[] = {
    {"UP", 1u << 0},        {"UPLEFT", 1u << 1},   {"LEFT", 1u << 2},      {"DOWNLEFT", 1u << 3},
    {"DOWN", 1u << 4},      {"DOWNRIGHT", 1u << 5}, {"RIGHT", 1u << 6},    {"UPRIGHT", 1u << 7},
    {"START", BUTTON_START}, {"SELECT", BUTTON_SELECT}, {"L", BUTTON_L},   {"R", BUTTON_R},
    {"A", 1u << 12},        {"B", 1u << 13},       {"X", 1u << 14},        {"Y", 1u << 15},
    {"VOLDOWN", 1u << 22},  {"VOLUP", 1u << 23},   {"CLICK", 1u << 27},
};

struct HostInput {
    uint32_t script = 0, api = 0, keys = 0;
    uint32_t taps = 0;   // pressed in the window, kept until a read has shown them
    uint32_t shown = 0;  // the taps shown since the last read of the directions
    uint64_t polls = 0;
    bool closing = false;
    uint64_t close_polls = 0;
    uint64_t close_ns = 0;  // on the host's clock
    uint64_t resets = 0;    // kept across a reset: a grace timer of before it stands down
};
static HostInput host_input;

uint32_t input_button_mask(const std::string& name) {
    for (const ButtonName& button : button_names)
        if (strcasecmp(button.name, name.c_str()) == 0) return button.mask;
    return 0;
}

void input_reset_locked() {
    const uint64_t resets = host_input.resets + 1;
    host_input = HostInput{};
    host_input.resets = resets;
}

// A cycle of eight polls: L and R end a game; START and SELECT pressed
// together anew leave the menus (and at worst start a game, which the next L
// and R end again).
static uint32_t quit_keys() {
    const uint64_t polls = host_input.polls - host_input.close_polls;
    const uint64_t phase = polls == 0 ? 0 : (polls - 1) % 8;
    if (phase < 4) return BUTTON_L | BUTTON_R;
    return phase % 2 == 1 ? BUTTON_SELECT | BUTTON_START : 0;
}

uint32_t input_held_locked() {
    if (host_input.closing) return quit_keys();
    return host_input.script | host_input.api | host_input.keys | host_input.taps;
}

void input_set_script_locked(uint32_t held) { host_input.script = held; }
void input_set_api_locked(uint32_t held) { host_input.api = held; }
void input_set_keys_locked(uint32_t held, uint32_t pressed) {
    host_input.keys = held;
    host_input.taps |= pressed;
}

// A program still running 3 s after the window closed is ended, whatever it
// is doing: a long screen (a rescan, say) reads no buttons for a minute.
static void input_grace_timer(uint64_t resets) {
    HostLock lock(host_core().lock);
    for (;;) {
        if (host_input.resets != resets) return;  // the host was powered on again
        const uint64_t since = clock_now_locked() - host_input.close_ns;
        if (since >= QUIT_GRACE_NS) break;
        clock_wait_locked(lock, QUIT_GRACE_NS - since);
    }
    host_message("the program still ran 3 s after the window was closed: ended");
    sound_finish_locked();
    std::fflush(nullptr);
    _exit(0);  // the program's threads run on: no exit handlers
}

void input_close_window_locked() {
    if (host_input.closing) return;
    host_input.closing = true;
    host_input.close_polls = host_input.polls;
    host_input.close_ns = clock_now_locked();
    // Headless there is no window to close, and time stands still while the
    // program is busy: a script's close only presses the quit keys.
    if (!clock_is_virtual()) std::thread(input_grace_timer, host_input.resets).detach();
}

uint64_t input_polls_locked() { return host_input.polls; }

void input_poll_locked(HostLock& lock) {
    if (!host_on_main_thread()) return;
    host_input.polls++;
    // A read of the buttons starts with the directions, then the other two
    // registers: a tap stays for the whole of the first read that shows it.
    host_input.taps &= ~host_input.shown;
    host_input.shown = host_input.taps;
    sound_poll_locked(lock);
}

void host_buttons_hold(uint32_t held) {
    HostLock lock(host_core().lock);
    host_input.api = held;
}

uint32_t host_buttons_held() {
    HostLock lock(host_core().lock);
    return input_held_locked();
}
