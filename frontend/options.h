// The command line of direct mode, and the games that always run as PAL
// export consoles.
#pragma once

#include <cstdint>

// Options from argv[2] on into settings and ram_tweak_enabled:
// "--sndrate N", "--speed MHz", "--fullscreen", "--jp", "--fm N", "--codies",
// "--tweak", compared ignoring case; anything else is ignored.
void parse_options(int argc, char** argv);
// The defaults, then the options.
void settings_from_command_line(int argc, char** argv);

constexpr int PAL_EXPORT_CRC_COUNT = 83;
extern const uint32_t pal_export_crcs[PAL_EXPORT_CRC_COUNT];
// 1 when a game with this CRC-32 (as the loader computed it) is a 50 Hz release.
int pal_export_crc(uint32_t crc);
