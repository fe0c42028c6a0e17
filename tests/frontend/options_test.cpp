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

struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;  // from argv[1], the image, on
    int sound_rate, cpu_mhz, fullscreen, export_region, fm_chip, codemasters, tweak;
};

// Defaults: 22050 Hz, 144 MHz, "1:1", export, no FM, no Codemasters; tweak off.
const OptionCase option_cases[] = {
    {"nothing", {"game.sms"}, 22050, 144, 0, 1, 0, 0, 0},
    {"rate and fullscreen", {"game.sms", "--sndrate", "44100", "--fullscreen"}, 44100, 144, 1, 1, 0, 0, 0},
    {"any case", {"game.sms", "--SndRate", "11025", "--SPEED", "200", "--Jp"}, 11025, 200, 0, 0, 0, 0, 0},
    {"speed last is ignored", {"game.sms", "--speed"}, 22050, 144, 0, 1, 0, 0, 0},
    {"rate last is ignored", {"game.sms", "--sndrate"}, 22050, 144, 0, 1, 0, 0, 0},
    {"fm last is ignored", {"game.sms", "--fm"}, 22050, 144, 0, 1, 0, 0, 0},
    {"fm, jp, codies", {"game.sms", "--fm", "2", "--jp", "--codies"}, 22050, 144, 0, 0, 2, 1, 0},
    {"the rate's number is examined next", {"game.sms", "--sndrate", "--fullscreen"}, 0, 144, 1, 1, 0, 0, 0},
    {"the speed's number is skipped", {"game.sms", "--speed", "--fullscreen"}, 22050, 0, 0, 1, 0, 0, 0},
    {"text that is no number", {"game.sms", "--fm", "one"}, 22050, 144, 0, 1, 0, 0, 0},
    {"numbers held within int", {"game.sms", "--speed", "99999999999"}, 22050, INT_MAX, 0, 1, 0, 0, 0},
    {"tweak", {"game.sms", "--tweak"}, 22050, 144, 0, 1, 0, 0, 1},
    {"the image is no option", {"--fullscreen", "--jp"}, 22050, 144, 0, 0, 0, 0, 0},
    {"unknown options are ignored", {"game.sms", "--turbo", "--fullscreen"}, 22050, 144, 1, 1, 0, 0, 0},
};

TEST(Options, EachOptionSetsItsField) {
    for (const OptionCase& c : option_cases) {
        std::vector<std::string> words = {"tolvern"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        settings.sound_rate = -1;  // the defaults come first
        ram_tweak_enabled = 0;
        settings_from_command_line(static_cast<int>(words.size()), argv.data());
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings.sound_rate, c.sound_rate);
        EXPECT_EQ(settings.cpu_mhz, c.cpu_mhz);
        EXPECT_EQ(settings.fullscreen, c.fullscreen);
        EXPECT_EQ(settings.export_region, c.export_region);
        EXPECT_EQ(settings.fm_chip, c.fm_chip);
        EXPECT_EQ(settings.codemasters, c.codemasters);
        EXPECT_EQ(ram_tweak_enabled, c.tweak);
    }
}

TEST(Options, PalListHoldsDistinctGamesOfTheTitleDatabase) {
    for (int i = 0; i < PAL_EXPORT_CRC_COUNT; i++) {
        EXPECT_GE(romdb_find(pal_export_crcs[i]), 0) << std::hex << pal_export_crcs[i];
        for (int j = 0; j < i; j++) EXPECT_NE(pal_export_crcs[i], pal_export_crcs[j]);
    }
    EXPECT_EQ(pal_export_crc(0x0047b615), 1);
    EXPECT_EQ(pal_export_crc(0xfd7d7310), 1);
    EXPECT_EQ(pal_export_crc(0xdbe8895c), 0);
}

}  // namespace
