// The real programs, headless, driven by input scripts on the virtual clock
// and judged by what a player sees: the screen, the sound, the files written
// and what they print.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/menu_screen.h"
#include "tests/e2e/run_program.h"
#include "tests/frontend/screen_text.h"

namespace {

namespace fs = std::filesystem;

const std::string tolvern = TOLVERN_PROGRAM;
const std::string tolvern_nobattery = TOLVERN_NOBATTERY_PROGRAM;
std::string testrom(const char* name) { return std::string(TOLVERN_TESTROM_DIR) + "/" + name + ".sms"; }

// The game starts after the 1.5 s splash; scripts act from 2 s on.
constexpr int GAME_START_MS = 1700;

// In the snapshot: white text on black, 6x10 glyphs at (x, y).
bool text_on_lcd(const Snapshot& shot, int x, int y, const char* text) {
    return text_drawn_at(
        [&shot](int px, int py) -> int {
            if (px < 0 || py < 0 || px >= shot.width || py >= shot.height) return -1;
            const uint32_t c = shot.at(px, py);
            return c == 0xFFFFFF ? 1 : c == 0x000000 ? 0 : -1;
        },
        x, y, text);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override { dir = make_start_dir(); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
        else std::printf("kept %s\n", dir.c_str());
    }
    ProgramRun play(const std::string& image, const std::string& script, bool wav = false,
                    const std::string& program = tolvern) {
        return run_program({program, {image}, dir, script, wav});
    }
    Snapshot snapshot(const char* name) { return read_snapshot(dir + "/" + name); }
    std::string dir;
};

TEST_F(Program, StartUpOutputInOrder) {
    const ProgramRun run = play(testrom("demo"), "2000 L R\n");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> out = lines(run.out);
    ASSERT_GE(out.size(), 5u) << run.out;
    EXPECT_EQ(out[0], "Tolvern v0.6.4u");
    for (int i = 1; i <= 3; i++) EXPECT_FALSE(out[i].empty());
    EXPECT_EQ(out[4].rfind("Tolvern hardware layer", 0), 0u) << "the hardware layer's banner comes after the credits";
    EXPECT_EQ(run.out.find("Exiting..."), std::string::npos) << "direct mode ends without it";
}

TEST_F(Program, DemoPlaysWithPictureAndSound) {
    const ProgramRun run = play(testrom("demo"), "2600 snapshot play.png\n3000 L R\n", true);
    EXPECT_EQ(run.status, 0) << run.err;
    const Snapshot shot = snapshot("play.png");
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    const std::set<uint32_t> colours(shot.pixels.begin(), shot.pixels.end());
    EXPECT_GE(colours.size(), 8u) << "a picture, not a blank screen";

    const Wav wav = read_wav(dir + "/sound.wav");
    EXPECT_EQ(wav.rate, 22050);
    EXPECT_EQ(wav.channels, 2);
    const std::set<int16_t> levels(wav.samples.begin(), wav.samples.end());
    EXPECT_GE(levels.size(), 3u) << "the tune plays";
    // Sound from the game's start to the quit keys, on the virtual clock.
    const double expected = (3000 - GAME_START_MS) / 1000.0;
    EXPECT_NEAR(wav.seconds(), expected, 0.25);
}

TEST_F(Program, SaveThenLoadSlotZero) {
    const ProgramRun run = play(testrom("demo"),
                                "2200 SELECT L\n2300\n2500 snapshot saved.png\n"
                                "4200 SELECT R\n4300\n4500 snapshot loaded.png\n4700 L R\n");
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(fs::exists(dir + "/saves/demo.st0"));
    EXPECT_EQ(fs::file_size(dir + "/saves/demo.st0"), 57746u);
    EXPECT_TRUE(text_on_lcd(snapshot("saved.png"), 32, 24, "State saved to slot 0"));
    EXPECT_TRUE(text_on_lcd(snapshot("loaded.png"), 32, 24, "State loaded from slot 0"));
}

TEST_F(Program, SlotKeysWrapBothWays) {
    const ProgramRun run = play(testrom("demo"),
                                "2200 SELECT VOLDOWN\n2300\n2400 snapshot nine.png\n"
                                "2700 SELECT L\n2800\n2900 SELECT VOLUP\n3000\n"
                                "4550 snapshot zero.png\n4800 L R\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(text_on_lcd(snapshot("nine.png"), 32, 24, "Save slot changed to 9"));
    EXPECT_TRUE(fs::exists(dir + "/saves/demo.st9"));
    EXPECT_FALSE(fs::exists(dir + "/saves/demo.st0"));
    EXPECT_TRUE(text_on_lcd(snapshot("zero.png"), 32, 24, "Save slot changed to 0"))
        << "shown once the save message has run out";
}

TEST_F(Program, QuitKeysLeaveTheBatteryRamFile) {
    const ProgramRun run = play(testrom("mapper"), "2500 L R\n");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string sram = dir + "/saves/mapper.sram";
    ASSERT_TRUE(fs::exists(sram));
    EXPECT_EQ(fs::file_size(sram), 32768u);
    std::ifstream in(sram, std::ios::binary);
    EXPECT_EQ(in.get(), 0x5A) << "what the cartridge wrote to its RAM";
}

TEST_F(Program, BadImagesSayWhyAndExitNonZero) {
    std::ofstream(dir + "/tiny.sms") << std::string(100, 'x');
    fs::create_directory(dir + "/folder.sms");
    const struct {
        const char* name;
        std::string path;
        const char* said;
    } cases[] = {
        {"too small", dir + "/tiny.sms", "(100 bytes) is not a cartridge image"},
        {"missing", dir + "/missing.sms", "cannot read"},
        {"a directory", dir + "/folder.sms", "is not a file"},
        {"a path too long", "/" + std::string(300, 'a') + ".sms", "longer than 255 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = play(c.path, "");
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.status, -1) << "it ends by itself";
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Exiting..."), std::string::npos);
    }
}

TEST_F(Program, MenuModeBrowsesTheRomDirectoryEntered) {
    fs::create_directory(dir + "/games");
    fs::create_directory(dir + "/roms");
    enum ConfigFile { none, text, fifo };
    std::ofstream(dir + "/games/in-games.sms") << "x";
    std::ofstream(dir + "/roms/in-roms.sms") << "x";
    const struct {
        const char* name;
        ConfigFile config_file;
        std::string config;
        const char* listed;
        const char* said;
    } cases[] = {
        {"named in tolvern.cfg", text, "  games\nignored\n", "IN-GAMES.SMS", ""},
        {"no tolvern.cfg", none, "", "IN-ROMS.SMS", ""},
        {"a directory that is not there", text, "elsewhere", "IN-ROMS.SMS", ""},
        {"a name too long for its buffer", text, std::string(300, 'g'), "IN-ROMS.SMS", "longer than 255 characters"},
        {"a FIFO, which would block the read", fifo, "", "IN-ROMS.SMS", "tolvern.cfg is not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir + "/tolvern.cfg");
        if (c.config_file == text) std::ofstream(dir + "/tolvern.cfg") << c.config;
        if (c.config_file == fifo) {
            ASSERT_EQ(mkfifo((dir + "/tolvern.cfg").c_str(), 0600), 0);
        }
        const ProgramRun run = run_program({tolvern, {}, dir, "1900 snapshot list.png\n2000 close\n"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Exiting..."), std::string::npos) << "the browser's exit keys end the program";
        const Snapshot shot = snapshot("list.png");
        EXPECT_TRUE(menu_centred(shot, 43, "SELECT A ROM"));
        EXPECT_EQ(menu_text(shot, 8, 75), "-><..>");
        EXPECT_EQ(menu_text(shot, 32, 85), c.listed);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

TEST_F(Program, NotweakCountsOnlyAsARegularFile) {
    // A FIFO of that name would block the probe for ever, before any game.
    ASSERT_EQ(mkfifo((dir + "/notweak").c_str(), 0600), 0);
    const ProgramRun run = play(testrom("demo"), "2000 L R\n");
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(Program, SoundRateTheAudioRefusesEndsWithAMessage) {
    const ProgramRun run = run_program({tolvern, {testrom("demo"), "--sndrate", "1000"}, dir, ""});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the sound cannot start at 1000 Hz"), std::string::npos) << run.err;
}

// The cursor's corner of the screen: the battery icon is white there.
bool battery_icon_shown(const Snapshot& shot) {
    for (int y = 5; y < 21; y++)
        for (int x = 300; x < 316; x++)
            if (shot.at(x, y) == 0xFFFFFF) return true;
    return false;
}

TEST_F(Program, OnlyTheFullProgramShowsTheBatteryIcon) {
    const std::string script = "2600 snapshot corner.png\n2700 L R\n";
    ProgramRun run = play(testrom("demo"), script);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(battery_icon_shown(snapshot("corner.png")));
    run = play(testrom("demo"), script, false, tolvern_nobattery);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(battery_icon_shown(snapshot("corner.png")));
}

}  // namespace
