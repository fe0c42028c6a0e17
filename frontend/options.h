// The command line of direct mode, and the games that always run as PAL
// export consoles.
#pragma once

#include <cstdint>

constexpr char OPTIONS_USAGE[] =
    "Usage: tolvern [IMAGE [--sndrate HZ] [--speed MHZ] [--fullscreen] [--jp] [--fm 0|1|2] [--codies] [--tweak]]";

// Options from argv[2] on into settings and ram_tweak_enabled:
// "--sndrate N", "--speed MHz", "--fullscreen", "--jp", "--fm N", "--codies",
// "--tweak", compared ignoring case. Each number goes through the settings
// files' ranges; anything else is ignored. What is not understood, or a value
// used in place of the one given, is said in one line on standard error.
// Returns 1 when every argument was understood, else 0.
int parse_options(int argc, char** argv);
// The defaults, then the options; parse_options' result.
int settings_from_command_line(int argc, char** argv);

constexpr int PAL_EXPORT_CRC_COUNT = 83;
extern const uint32_t pal_export_crcs[PAL_EXPORT_CRC_COUNT];
// 1 when a game with this CRC-32 (as the loader computed it) is a 50 Hz release.
int pal_export_crc(uint32_t crc);
