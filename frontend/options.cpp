/*
 * Turns the words after the image name into settings. parse_options matches each word against a
 * table of number options and a table of flags, whose member pointers say which Settings field to
 * fill. Numbers pass through the same range check as the settings files. Options are laid over
 * what settings already holds, so settings_from_command_line puts in the defaults first. A mistake
 * is reported and lowers the result to 0, but parsing goes on to the last word. Apart from that, a
 * CRC list tells which games are PAL exports.
 */
#include "frontend/options.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "frontend/run_state.h"
#include "frontend/settings.h"
#include "machine/machine.h"

// The count is fixed in the header and must change with the list: too many values do not compile,
// and with too few the rest would be 0 and match a CRC of 0.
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
    // strtol stops at the first character that does not fit, so "48k" gives 48. Where long is
    // wider than int, 4000000000 is held at 2147483647.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// True when at least one digit was read and nothing follows: "48000" passes, "48k" and an empty
// word do not.
static bool whole_number(const char* text) {
    char* end = nullptr;
    std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

struct NumberOption {
    const char* name;
    int32_t Settings::*field;
    bool skips_value;  // false: the number is looked at as an option next
    // These serve only the message; settings_bring_into_range does the limiting, so the two must
    // agree.
    int low, high;     // the range, as the settings files keep it
    const char* unit;
};
static const NumberOption number_options[] = {
    {"--sndrate", &Settings::sound_rate, false, SETTINGS_RATE_MIN, SETTINGS_RATE_MAX, " Hz"},
    {"--speed", &Settings::cpu_mhz, true, SETTINGS_MHZ_MIN, SETTINGS_MHZ_MAX, " MHz"},
    {"--fm", &Settings::fm_chip, true, FM_OFF, FM_CORE_B, ""},
};

struct FlagOption {
    const char* name;
    int32_t Settings::*field;
    int32_t value;
};
static const FlagOption flag_options[] = {
    {"--fullscreen", &Settings::fullscreen, 1},
    {"--jp", &Settings::export_region, 0},
    {"--codies", &Settings::codemasters, 1},
};

// The value goes through the settings files' ranges; a value replaced, or
// text that is no number, is said in one line. False when not a number.
static bool set_number(const NumberOption& option, const char* text) {
    const int32_t value = option_number(text);
    // The range check works on a whole Settings, so it gets a copy and only this option's field is
    // taken back.
    Settings ranged = settings;
    ranged.*option.field = value;
    settings_bring_into_range(&ranged);
    const int32_t used = ranged.*option.field;
    settings.*option.field = used;
    if (!whole_number(text)) {
        std::fprintf(stderr, "tolvern: %s %s: not a number; %d%s is used\n", option.name, text, used, option.unit);
        return false;
    }
    if (used != value)
        std::fprintf(stderr, "tolvern: %s %s: outside %d to %d%s; %d%s is used instead\n", option.name, text,
                     option.low, option.high, option.unit, used, option.unit);
    return true;
}

int parse_options(int argc, char** argv) {
    bool understood = true;
    int rate_number_at = -1;  // "--sndrate"'s number, looked at as an option in its turn
    // argv[1] is the image, so options begin at 2.
    for (int i = 2; i < argc; i++) {
        const char* word = argv[i];
        const bool has_value = i + 1 < argc;
        bool known = false;
        for (const NumberOption& option : number_options) {
            if (strcasecmp(word, option.name) != 0) continue;
            known = true;
            if (!has_value) {
                std::fprintf(stderr, "tolvern: %s: a value must follow; ignored\n", word);
                understood = false;
            } else {
                // set_number stands first so that it still runs after an earlier mistake.
                understood = set_number(option, argv[i + 1]) && understood;
                if (option.skips_value) i++;
                else rate_number_at = i + 1;
            }
        }
        for (const FlagOption& flag : flag_options) {
            if (strcasecmp(word, flag.name) != 0) continue;
            known = true;
            settings.*flag.field = flag.value;
        }
        if (strcasecmp(word, "--tweak") == 0) {
            known = true;
            ram_tweak_enabled = 1;
        }
        // In "--sndrate 44100" the number comes round as a word of its own, matches nothing and is
        // passed over here. In "--sndrate --fullscreen" the second word is reported as no number,
        // yet still turns full screen on.
        if (!known && i != rate_number_at) {
            // An unknown option's value goes with it, in the same line.
            if (word[0] == '-' && has_value && argv[i + 1][0] != '-') {
                // The increment skips the value. A next word starting with '-' is not taken this
                // way and gets its own turn.
                std::fprintf(stderr, "tolvern: %s %s: not an option; ignored\n", word, argv[++i]);
            } else {
                std::fprintf(stderr, "tolvern: %s: not an option; ignored\n", word);
            }
            understood = false;
        }
    }
    return understood ? 1 : 0;
}

int settings_from_command_line(int argc, char** argv) {
    settings_defaults();
    return parse_options(argc, argv);
}
