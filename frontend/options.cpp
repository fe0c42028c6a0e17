#include "frontend/options.h"

#include <strings.h>

#include <climits>
#include <cstdlib>

#include "frontend/run_state.h"
#include "frontend/settings.h"

const uint32_t pal_export_crcs[PAL_EXPORT_CRC_COUNT] = {
    0x0047b615, 0x013e058b, 0x07c5b540, 0x0f8287ec, 0x1575581d, 0x1b10a951, 0x1cbb7bf1, 0x2243f13d,
    0x29768bea, 0x29822980, 0x2b7f7447, 0x2d48c1d3, 0x332a847d, 0x3648e5e4, 0x3793c01a, 0x3932adbc,
    0x406aa0c2, 0x40b2a8e4, 0x4135ae1d, 0x422aa3f8, 0x47bd2006, 0x47c05b0c, 0x50c5ed3a, 0x518d8547,
    0x54ba742a, 0x54f91cba, 0x58fa27c6, 0x599901bb, 0x5b3b922c, 0x5c205ee1, 0x5ca3b6ab, 0x5ccc1a65,
    0x5f5d13af, 0x6428124a, 0x695a9a15, 0x6c1433f9, 0x72420f38, 0x7704287d, 0x7e319213, 0x82efda3c,
    0x85cfc9c9, 0x87aabdfe, 0x8d23587f, 0x8feff688, 0x935ddbfa, 0x96b3f29e, 0x9f951756, 0xa577ce46,
    0xa57cad18, 0xaa140c9c, 0xb618b144, 0xc0e25d62, 0xc660ff34, 0xc9dbf936, 0xca1d3752, 0xcd85f7c5,
    0xd110ff6c, 0xd1cc08ee, 0xd6f2bfca, 0xd70c0465, 0xd78f44ae, 0xd8eeed93, 0xd9a7f170, 0xdca0c49e,
    0xdf8c8f76, 0xe0b1aff8, 0xe5274f0f, 0xe5ff50d8, 0xe82d6df3, 0xe959e820, 0xea5c3a6f, 0xead53688,
    0xec726c0d, 0xeeeaaee5, 0xef6b1352, 0xf42e145c, 0xf63e2dd4, 0xf8176918, 0xf85446b0, 0xfb9f8f63,
    0xfbc66cbf, 0xfd50fb46, 0xfd7d7310,
};

int pal_export_crc(uint32_t crc) {
    for (uint32_t listed : pal_export_crcs)
        if (listed == crc) return 1;
    return 0;
}

// Base 10 as the C library reads it, text that is no number giving 0, but
// held within int instead of overflowing.
static int option_number(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void parse_options(int argc, char** argv) {
    for (int i = 2; i < argc; i++) {
        const char* option = argv[i];
        const bool has_value = i + 1 < argc;
        if (strcasecmp(option, "--sndrate") == 0) {
            // The number is read but not skipped: it is looked at as an option next.
            if (has_value) settings.sound_rate = option_number(argv[i + 1]);
        } else if (strcasecmp(option, "--speed") == 0) {
            if (has_value) settings.cpu_mhz = option_number(argv[++i]);
        } else if (strcasecmp(option, "--fullscreen") == 0) {
            settings.fullscreen = 1;
        } else if (strcasecmp(option, "--jp") == 0) {
            settings.export_region = 0;
        } else if (strcasecmp(option, "--fm") == 0) {
            if (has_value) settings.fm_chip = option_number(argv[++i]);
        } else if (strcasecmp(option, "--codies") == 0) {
            settings.codemasters = 1;
        } else if (strcasecmp(option, "--tweak") == 0) {
            ram_tweak_enabled = 1;
        }
    }
}

void settings_from_command_line(int argc, char** argv) {
    settings_defaults();
    parse_options(argc, argv);
}
