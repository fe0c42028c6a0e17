// The command line of direct mode.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "frontend/run_state.h"
#include "frontend/settings.h"
#include "machine/romdb.h"

namespace {

// Runs a table of command lines through settings_from_command_line and compares the settings, the
// tweak flag, the text on standard error and the return value with what each row expects. A row
// holds only the words after the program's name; the test puts the name in front and builds a
// writable argv. Settings and tweak flag are globals that outlive a row, so the test disturbs or
// clears them before each call. A separate test checks the PAL list against the title database.
struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;  // from argv[1], the image, on
    int sound_rate, cpu_mhz, fullscreen, export_region, fm_chip, codemasters, tweak;
    const char* said;  // the one line on standard error, or nothing
    int understood;
};

// Defaults: 22050 Hz, 144 MHz, "1:1", export, no FM, no Codemasters; tweak off.
// Numbers go through the settings files' ranges: 8000 to 48000 Hz, 120 to
// 250 MHz, FM 0 to 2.
const OptionCase option_cases[] = {
    {"nothing", {"game.sms"}, 22050, 144, 0, 1, 0, 0, 0, "", 1},
    {"rate and fullscreen", {"game.sms", "--sndrate", "44100", "--fullscreen"}, 44100, 144, 1, 1, 0, 0, 0, "", 1},
    {"any case", {"game.sms", "--SndRate", "11025", "--SPEED", "200", "--Jp"}, 11025, 200, 0, 0, 0, 0, 0, "", 1},
    {"speed last is ignored", {"game.sms", "--speed"}, 22050, 144, 0, 1, 0, 0, 0,
     "tolvern: --speed: a value must follow; ignored\n", 0},
    {"rate last is ignored", {"game.sms", "--sndrate"}, 22050, 144, 0, 1, 0, 0, 0,
     "tolvern: --sndrate: a value must follow; ignored\n", 0},
    {"fm last is ignored", {"game.sms", "--fm"}, 22050, 144, 0, 1, 0, 0, 0,
     "tolvern: --fm: a value must follow; ignored\n", 0},
    {"fm, jp, codies", {"game.sms", "--fm", "2", "--jp", "--codies"}, 22050, 144, 0, 0, 2, 1, 0, "", 1},
    {"the rate's number is examined next", {"game.sms", "--sndrate", "--fullscreen"}, 22050, 144, 1, 1, 0, 0, 0,
     "tolvern: --sndrate --fullscreen: not a number; 22050 Hz is used\n", 0},
    {"the speed's number is skipped", {"game.sms", "--speed", "--fullscreen"}, 22050, 144, 0, 1, 0, 0, 0,
     "tolvern: --speed --fullscreen: not a number; 144 MHz is used\n", 0},
    {"text that is no number", {"game.sms", "--fm", "one"}, 22050, 144, 0, 1, 0, 0, 0,
     "tolvern: --fm one: not a number; 0 is used\n", 0},
    {"numbers held within int, then in range", {"game.sms", "--speed", "99999999999"}, 22050, 144, 0, 1, 0, 0, 0,
     "tolvern: --speed 99999999999: outside 120 to 250 MHz; 144 MHz is used instead\n", 1},
    {"no CPU clock", {"game.sms", "--speed", "0"}, 22050, 144, 0, 1, 0, 0, 0,
     "tolvern: --speed 0: outside 120 to 250 MHz; 144 MHz is used instead\n", 1},
    {"a CPU clock below zero", {"game.sms", "--speed", "-5"}, 22050, 144, 0, 1, 0, 0, 0,
     "tolvern: --speed -5: outside 120 to 250 MHz; 144 MHz is used instead\n", 1},
    {"the ends of the CPU range", {"game.sms", "--speed", "120", "--speed", "250"}, 22050, 250, 0, 1, 0, 0, 0, "", 1},
    {"an FM chip there is not", {"game.sms", "--fm", "3"}, 22050, 144, 0, 1, 0, 0, 0,
     "tolvern: --fm 3: outside 0 to 2; 0 is used instead\n", 1},
    {"a rate the sound cannot play", {"game.sms", "--sndrate", "1000"}, 22050, 144, 0, 1, 0, 0, 0,
     "tolvern: --sndrate 1000: outside 8000 to 48000 Hz; 22050 Hz is used instead\n", 1},
    {"tweak", {"game.sms", "--tweak"}, 22050, 144, 0, 1, 0, 0, 1, "", 1},
    {"the image is no option", {"--fullscreen", "--jp"}, 22050, 144, 0, 0, 0, 0, 0, "", 1},
    {"unknown options are ignored", {"game.sms", "--turbo", "--fullscreen"}, 22050, 144, 1, 1, 0, 0, 0,
     "tolvern: --turbo: not an option; ignored\n", 0},
    {"an unknown option's value goes with it", {"game.sms", "--fmm", "1"}, 22050, 144, 0, 1, 0, 0, 0,
     "tolvern: --fmm 1: not an option; ignored\n", 0},
};

// The return value is 1 even when a number is out of range and the default replaces it; a missing
// value, a word that is no number or an unknown option gives 0. After a bad number the two options
// differ: "--sndrate --fullscreen" still switches fullscreen on, while "--speed --fullscreen"
// swallows the word and leaves it off.
TEST(Options, EachOptionSetsItsFieldWithinTheSettingsRanges) {
    for (const OptionCase& c : option_cases) {
        std::vector<std::string> words = {"tolvern"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        // The pointers lead into the strings held by words, so words must not grow or change
        // between here and the call.
        for (std::string& word : words) argv.push_back(word.data());
        // A null pointer ends the list as it does for main; it is not counted in the argc passed
        // below, which is words.size().
        argv.push_back(nullptr);
        // With -1 in the field, a row that expects 22050 without naming a rate shows that the call
        // itself filled in the default.
        settings.sound_rate = -1;  // the defaults come first
        // The flag is no part of settings. Cleared here, the 1 from the "tweak" row cannot carry
        // over into the rows after it, which expect 0.
        ram_tweak_enabled = 0;
        testing::internal::CaptureStderr();
        const int understood = settings_from_command_line(static_cast<int>(words.size()), argv.data());
        const std::string said = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings.sound_rate, c.sound_rate);
        // A value outside the range gives the default and not the nearest end: 0, -5 and
        // 99999999999 all end as 144. When the option is repeated the last value wins, so 120
        // followed by 250 leaves 250.
        EXPECT_EQ(settings.cpu_mhz, c.cpu_mhz);
        EXPECT_EQ(settings.fullscreen, c.fullscreen);
        EXPECT_EQ(settings.export_region, c.export_region);
        EXPECT_EQ(settings.fm_chip, c.fm_chip);
        EXPECT_EQ(settings.codemasters, c.codemasters);
        EXPECT_EQ(ram_tweak_enabled, c.tweak);
        // The whole text is compared, newline included, so a row with an empty string demands
        // silence.
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(understood, c.understood);
    }
}

TEST(Options, PalListHoldsDistinctGamesOfTheTitleDatabase) {
    for (int i = 0; i < PAL_EXPORT_CRC_COUNT; i++) {
        EXPECT_GE(romdb_find(pal_export_crcs[i]), 0) << std::hex << pal_export_crcs[i];
        // Each code is compared with the earlier ones only, which meets every pair once and no
        // code with itself.
        for (int j = 0; j < i; j++) EXPECT_NE(pal_export_crcs[i], pal_export_crcs[j]);
    }
    // Two codes from the list answer 1, and one outside it answers 0.
    EXPECT_EQ(pal_export_crc(0x0047b615), 1);
    EXPECT_EQ(pal_export_crc(0xfd7d7310), 1);
    EXPECT_EQ(pal_export_crc(0xdbe8895c), 0);
}

}  // namespace
