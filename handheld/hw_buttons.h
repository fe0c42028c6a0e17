// The button pad as one bit set, 1 = pressed.
#pragma once

#include <cstdint>

using HwButtons = uint32_t;

// Bits 0 to 7 follow register 0x1198. A lone diagonal arrives as its two directions: up-left reads
// 0xFD, becomes 0xFA and inverts to 0x05, UP and LEFT without UP_LEFT.
constexpr HwButtons HW_BUTTON_UP = 1u << 0;
constexpr HwButtons HW_BUTTON_UP_LEFT = 1u << 1;
constexpr HwButtons HW_BUTTON_LEFT = 1u << 2;
constexpr HwButtons HW_BUTTON_DOWN_LEFT = 1u << 3;
constexpr HwButtons HW_BUTTON_DOWN = 1u << 4;
constexpr HwButtons HW_BUTTON_DOWN_RIGHT = 1u << 5;
constexpr HwButtons HW_BUTTON_RIGHT = 1u << 6;
constexpr HwButtons HW_BUTTON_UP_RIGHT = 1u << 7;
// Bits 8 to 15 keep their places from register 0x1184.
constexpr HwButtons HW_BUTTON_START = 1u << 8;
constexpr HwButtons HW_BUTTON_SELECT = 1u << 9;
constexpr HwButtons HW_BUTTON_L = 1u << 10;
constexpr HwButtons HW_BUTTON_R = 1u << 11;
constexpr HwButtons HW_BUTTON_A = 1u << 12;
constexpr HwButtons HW_BUTTON_B = 1u << 13;
constexpr HwButtons HW_BUTTON_X = 1u << 14;
constexpr HwButtons HW_BUTTON_Y = 1u << 15;
// Register 0x1186 is shifted up by 16, so its bit 6 is tested here as bit 22.
constexpr HwButtons HW_BUTTON_VOLUME_DOWN = 1u << 22;
constexpr HwButtons HW_BUTTON_VOLUME_UP = 1u << 23;
constexpr HwButtons HW_BUTTON_STICK = 1u << 27;

// Bits 16-31 are register 0x1186 inverted: test only the masks above.
HwButtons hw_read_buttons();

// From now on SIGTERM (the system shutting down), SIGINT (Ctrl+C) and SIGHUP
// (the terminal closed) turn what hw_read_buttons returns into the quit keys,
// read by read: a game ends as L+R ends it, its battery RAM written, and the
// menus are left by their exit keys.
void hw_buttons_quit_on_signals();
