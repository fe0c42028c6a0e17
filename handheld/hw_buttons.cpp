// The button pad: the eight stick directions in the low byte of register
// 0x1198, the face and shoulder buttons in the high byte of 0x1184, and
// volume and stick click in 0x1186; all active low.
#include "handheld/hw_buttons.h"

#include <signal.h>

#include "handheld/hw_regs.h"

// A request to end the program, from a signal: the buttons read as the quit
// keys from then on.
struct HwQuitSignal {
    volatile sig_atomic_t raised;
    uint32_t reads;  // button reads since it was raised (main thread)
};
static HwQuitSignal hw_quit_signal;

static void hw_quit_signal_handler(int) { hw_quit_signal.raised = 1; }

void hw_buttons_quit_on_signals() {
    struct sigaction action = {};
    action.sa_handler = hw_quit_signal_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    const int quit_signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int signal_number : quit_signals) sigaction(signal_number, &action, nullptr);
}

// One read at a time: L and R for four reads (a game ends), then nothing,
// START+SELECT, nothing, START+SELECT (pressed anew, they leave the menus; at
// worst a game starts, which the next L and R end again), and round again.
static HwButtons hw_quit_keys() {
    const uint32_t phase = hw_quit_signal.reads++ % 8;
    if (phase < 4) return HW_BUTTON_L | HW_BUTTON_R;
    return phase % 2 == 1 ? HW_BUTTON_SELECT | HW_BUTTON_START : 0;
}

// The stick reports a lone diagonal with only its diagonal line low; the
// two directions it stands for are added.
static uint32_t hw_split_diagonal(uint32_t d) {
    switch (d) {
    case 0xFD: return 0xFA;  // up-left: up and left
    case 0xF7: return 0xEB;  // down-left: down and left
    case 0xDF: return 0xAF;  // down-right: down and right
    case 0x7F: return 0xBE;  // up-right: up and right
    default: return d;
    }
}

HwButtons hw_read_buttons() {
    uint32_t d = hw_split_diagonal(hw_reg_read(0x1198) & 0xFF);
    uint32_t buttons = hw_reg_read(0x1184) & 0xFF00;
    uint32_t extra = static_cast<uint32_t>(hw_reg_read(0x1186)) << 16;
    // The pad is read all the same, so that every read stays the same three
    // register reads.
    if (hw_quit_signal.raised) return hw_quit_keys();
    return ~(d | buttons | extra);
}
