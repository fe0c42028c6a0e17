// The real programs, headless, driven by input scripts on the virtual clock
// and judged by what a player sees: the screen, the sound, the files written
// and what they print.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/menu_screen.h"
#include "frontend/options.h"
#include "tests/cart/cart_files.h"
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
    // The probe answers 1 for a text pixel, 0 for background and -1 for any other colour. A point
    // outside the snapshot is -1 too, which keeps shot.at within the picture.
    return text_drawn_at(
        [&shot](int px, int py) -> int {
            if (px < 0 || py < 0 || px >= shot.width || py >= shot.height) return -1;
            const uint32_t c = shot.at(px, py);
            return c == 0xFFFFFF ? 1 : c == 0x000000 ? 0 : -1;
        },
        x, y, text);
}

// A closing newline adds no empty last line, so the size is the number of lines printed and tests
// can compare it exactly.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Gives each test its own start directory, in which the program runs and leaves its saves,
// snapshots and sound.wav. Tests with several runs share it, so a later run can find or overwrite
// the files of an earlier one.
class Program : public ::testing::Test {
protected:
    void SetUp() override { dir = make_start_dir(); }
    void TearDown() override {
        // After a failure the directory stays and its path is printed, so the files can be looked
        // at.
        if (!HasFailure()) fs::remove_all(dir);
        else std::printf("kept %s\n", dir.c_str());
    }
    // Runs with one image and no options; tests that need options, the menu or the host's own
    // messages call run_program themselves.
    ProgramRun play(const std::string& image, const std::string& script, bool wav = false,
                    const std::string& program = tolvern) {
        return run_program({program, {image}, dir, script, wav});
    }
    Snapshot snapshot(const char* name) { return read_snapshot(dir + "/" + name); }
    std::string dir;
};

// What a PC leaves undone: the commands of the handheld's system the host
// records instead of running, as the demo's run asks for them.
const char* const not_done_on_a_pc[] = {"system /sbin/insmod -f mmuhack.o", "fcloseall", "chdir /usr/gp2x",
                                        "execl /usr/gp2x/gp2xmenu gp2xmenu"};

TEST_F(Program, StartUpOutputInOrder) {
    // Asked for, the host also shows the hardware layer's banner and what the
    // PC does not do.
    ProgramRun run = run_program({tolvern, {testrom("demo")}, dir, "2000 L R\n", false, true});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> out = lines(run.out);
    ASSERT_GE(out.size(), 5u) << run.out;
    EXPECT_EQ(out[0], "Tolvern v0.6.4u");
    for (int i = 1; i <= 3; i++) EXPECT_FALSE(out[i].empty());
    // rfind from position 0 can match nowhere but at the start, so 0 means the line begins with
    // the text.
    EXPECT_EQ(out[4].rfind("Tolvern hardware layer", 0), 0u) << "the hardware layer's banner comes after the credits";
    EXPECT_EQ(run.out.find("Exiting..."), std::string::npos) << "direct mode ends without it";
    for (const char* line : not_done_on_a_pc)
        EXPECT_NE(run.err.find(std::string("tolvern host: not done on a PC: ") + line), std::string::npos) << line;

    // A player's run: the banner and its credits, no usage, nothing of the host.
    run = play(testrom("demo"), "2000 L R\n");
    EXPECT_EQ(run.status, 0) << run.err;
    out = lines(run.out);
    ASSERT_EQ(out.size(), 4u) << run.out;
    EXPECT_EQ(out[0], "Tolvern v0.6.4u");
    EXPECT_EQ(run.out.find("Usage"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

TEST_F(Program, HelpPrintsTheUsageAndStartsNothing) {
    const ProgramRun run = run_program({tolvern, {"--help"}, dir, ""});
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> out = lines(run.out);
    // The usage follows the four banner lines, hence five in all.
    ASSERT_EQ(out.size(), 5u) << run.out;
    EXPECT_EQ(out[0], "Tolvern v0.6.4u");
    EXPECT_EQ(out[4].rfind("Usage: tolvern [IMAGE [--sndrate HZ]", 0), 0u) << out[4];
}

TEST_F(Program, DemoPlaysWithPictureAndSound) {
    const ProgramRun run = play(testrom("demo"), "2600 snapshot play.png\n3000 L R\n", true);
    EXPECT_EQ(run.status, 0) << run.err;
    const Snapshot shot = snapshot("play.png");
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    // The set keeps each colour once; a blank screen would give a single one.
    const std::set<uint32_t> colours(shot.pixels.begin(), shot.pixels.end());
    EXPECT_GE(colours.size(), 8u) << "a picture, not a blank screen";

    const Wav wav = read_wav(dir + "/sound.wav");
    EXPECT_EQ(wav.rate, 22050);
    EXPECT_EQ(wav.channels, 2);
    // Silence would be a single level; three distinct sample values need a signal that moves.
    const std::set<int16_t> levels(wav.samples.begin(), wav.samples.end());
    EXPECT_GE(levels.size(), 3u) << "the tune plays";
    // Sound from the game's start to the quit keys, on the virtual clock.
    const double expected = (3000 - GAME_START_MS) / 1000.0;
    // 3000 - 1700 is 1300 ms, so 1.05 to 1.55 s of sound pass.
    EXPECT_NEAR(wav.seconds(), expected, 0.25);
}

TEST_F(Program, SaveThenLoadSlotZero) {
    // "--fm 3" names no chip: FM stays off, and the state it saves loads again.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--fm", "3"}}) {
        SCOPED_TRACE(options.empty() ? "no options" : "--fm 3");
        std::vector<std::string> args = {testrom("demo")};
        args.insert(args.end(), options.begin(), options.end());
        // The save comes at 2200 and the load at 4200, each with a snapshot 300 ms later while its
        // message shows.
        const ProgramRun run = run_program({tolvern, args, dir,
                                            "2200 SELECT L\n2300\n2500 snapshot saved.png\n"
                                            "4200 SELECT R\n4300\n4500 snapshot loaded.png\n4700 L R\n"});
        EXPECT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(fs::exists(dir + "/saves/demo.st0"));
        // The size is exact, so a change to the size of a saved state needs a new number here.
        EXPECT_EQ(fs::file_size(dir + "/saves/demo.st0"), 57746u);
        EXPECT_TRUE(text_on_lcd(snapshot("saved.png"), 32, 24, "State saved to slot 0"));
        EXPECT_TRUE(text_on_lcd(snapshot("loaded.png"), 32, 24, "State loaded from slot 0"));
        // Removed so that the second round cannot pass on the first one's file.
        fs::remove(dir + "/saves/demo.st0");
    }
}

TEST_F(Program, SavesThatFailSayWhy) {
    fs::remove_all(dir + "/saves");
    const struct {
        const char* cartridge;
        const char* script;
        const char* said;
    } cases[] = {
        {"demo", "2200 SELECT L\n2300\n2500 snapshot failed.png\n2700 L R\n",
         "tolvern: the state could not be written to saves/demo.st0: saves/demo.st0.tmp cannot be created: No such "
         "file or directory (the saves folder must exist in the folder the program runs in)"},
        {"mapper", "2500 L R\n",
         "tolvern: the battery RAM could not be written to saves/mapper.sram: saves/mapper.sram.tmp cannot be "
         "created: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cartridge);
        const ProgramRun run = play(testrom(c.cartridge), c.script);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    EXPECT_TRUE(text_on_lcd(snapshot("failed.png"), 32, 24, "FAILED to save to slot 0!"));
}

// The game's progress in its battery RAM is lost: the player reads that over
// the game's picture for three seconds before the game leaves.
TEST_F(Program, BatteryRamThatCannotBeWrittenIsShownBeforeTheGameLeaves) {
    fs::create_directories(dir + "/saves/mapper.sram/in-the-way");
    const ProgramRun run = play(testrom("mapper"), "2500 L R\n2700\n3000 snapshot told.png\n5400 snapshot still.png\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("the battery RAM could not be written to saves/mapper.sram"), std::string::npos) << run.err;
    EXPECT_TRUE(text_on_lcd(snapshot("told.png"), 32, 24, "FAILED to save the battery RAM!"));
    EXPECT_TRUE(text_on_lcd(snapshot("still.png"), 32, 24, "FAILED to save the battery RAM!"));
}

// Down from slot 0 gives 9 and up from 9 gives 0. The save in between proves that the slot itself
// moved and not just the message, as it lands in demo.st9.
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
    // The same first byte that MapperTest finds in save_ram on the machine.
    EXPECT_EQ(in.get(), 0x5A) << "what the cartridge wrote to its RAM";
}

// The system shutting down (SIGTERM), Ctrl+C (SIGINT) and the terminal closed
// (SIGHUP) end the game as the quit keys do, with its battery RAM written.
TEST_F(Program, SignalsEndTheGameAsTheQuitKeysDo) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string sram = dir + "/saves/mapper.sram";
        fs::remove(sram);
        fs::remove(dir + "/playing.png");
        const ProgramRun run =
            run_program({tolvern, {testrom("mapper")}, dir, "2500 snapshot playing.png\n", false, false, signal,
                         "playing.png"});
        EXPECT_EQ(run.status, 0) << "ended by itself, as after L+R\n" << run.err;
        ASSERT_TRUE(fs::exists(sram));
        EXPECT_EQ(fs::file_size(sram), 32768u);
        std::ifstream in(sram, std::ios::binary);
        EXPECT_EQ(in.get(), 0x5A) << "what the cartridge wrote to its RAM";
    }
}

TEST_F(Program, BadImagesSayWhyAndExitNonZero) {
    std::ofstream(dir + "/tiny.sms") << std::string(100, 'x');
    fs::create_directory(dir + "/folder.sms");
    std::ofstream(dir + "/four.sms").close();
    fs::resize_file(dir + "/four.sms", 4 * 1024 * 1024);
    const ScratchDir zips;
    const struct {
        const char* name;
        std::string path;
        std::string said;
    } cases[] = {
        {"too small", dir + "/tiny.sms", "(100 bytes) is not a cartridge image"},
        {"missing", dir + "/missing.sms", "cannot read"},
        {"a directory", dir + "/folder.sms", "is not a file"},
        {"a path too long", "/" + std::string(4100, 'a') + ".sms", "longer than 4095 characters"},
        {"a zip archive without an image", zips.write_zip("readme.zip", {{"readme.txt", std::vector<uint8_t>(100, 'x')}}),
         "the zip archive " + zips.path("readme.zip") +
             " holds no cartridge image: only its first member is read, and it must be an image of 16 KB to 4 MB minus "
             "one byte (4,194,303 bytes)"},
        {"an image of exactly 4 MB", dir + "/four.sms",
         "four.sms (4194304 bytes) is not a cartridge image: an image has 16 KB to 4 MB minus one byte (4,194,303 "
         "bytes), or is the first member of a zip archive"},
        {"an empty zip archive", zips.write_zip("empty.zip", {}), "empty.zip holds no cartridge image"},
        {"an option where the image goes", "--fm", "tolvern: --fm is no image: the image comes first, the options "
                                                   "after it\nUsage: tolvern [IMAGE"},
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
    fs::create_directory(dir + "/my games");
    std::ofstream(dir + "/my games/in-my-games.sms") << "x";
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
        {"a name too long for its buffer", text, std::string(4100, 'g'), "IN-ROMS.SMS", "longer than 4095 characters"},
        {"a path with a space", text, "my games", "IN-MY-GAMES.SMS", ""},
        {"a path with a space, a line end and blanks", text, " my games \r\nignored\n", "IN-MY-GAMES.SMS", ""},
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
    // Reaching the end with status 0 is the whole check: a blocked probe would not get to the quit
    // keys.
    const ProgramRun run = play(testrom("demo"), "2000 L R\n");
    EXPECT_EQ(run.status, 0) << run.err;
}

// The command line stays lenient, as on the handheld: the game starts, and one
// line says what was not understood or which value is used instead.
TEST_F(Program, OptionsNotUnderstoodOrOutOfRangeStartTheGameWithOneLine) {
    // usage says whether the usage text follows the line: it does for an unknown option, not for a
    // value out of range.
    const struct {
        std::vector<std::string> options;
        std::string said;
        bool usage;
    } cases[] = {
        {{"--fmm", "1"}, "tolvern: --fmm 1: not an option; ignored", true},
        {{"--fm", "7"}, "tolvern: --fm 7: outside 0 to 2; 0 is used instead", false},
        {{"--speed", "0"}, "tolvern: --speed 0: outside 120 to 250 MHz; 144 MHz is used instead", false},
        {{"--speed", "-5"}, "tolvern: --speed -5: outside 120 to 250 MHz; 144 MHz is used instead", false},
        {{"--sndrate", "1000"}, "tolvern: --sndrate 1000: outside 8000 to 48000 Hz; 22050 Hz is used instead", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> args = {testrom("demo")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = run_program({tolvern, args, dir, "2000 L R\n", true});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string expected = c.said + "\n" + (c.usage ? std::string(OPTIONS_USAGE) + "\n" : "");
        // Compares the whole of stderr, so a second message would fail too.
        EXPECT_EQ(run.err, expected);
        EXPECT_NE(read_wav(dir + "/sound.wav").seconds(), 0.0) << "the game played";
    }
}

// Neither games nor roms is made here, so both directories are missing. A null config means no
// tolvern.cfg, and the message then names roms alone.
TEST_F(Program, ARomDirectoryThatCannotBeEnteredIsNamedOnce) {
    const struct {
        const char* config;
        const char* said;
    } cases[] = {
        {nullptr, "tolvern: the ROM directory roms cannot be entered: No such file or directory\n"},
        {"games", "tolvern: neither games nor roms can be entered\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        fs::remove(dir + "/tolvern.cfg");
        if (c.config) std::ofstream(dir + "/tolvern.cfg") << c.config;
        const ProgramRun run = run_program({tolvern, {}, dir, "2000 close\n"});
        EXPECT_EQ(run.status, 0) << run.err;
        // Takes the first line with its newline. Without a newline find gives npos, npos + 1 wraps
        // to 0, and the empty string fails the comparison.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.said) << run.err;
    }
}

// The cursor's corner of the screen: the battery icon is white there.
bool battery_icon_shown(const Snapshot& shot) {
    // Looks at the 16 x 16 square from (300, 5) and stops at the first white pixel; anything else
    // drawn white there would count as the icon.
    for (int y = 5; y < 21; y++)
        for (int x = 300; x < 316; x++)
            if (shot.at(x, y) == 0xFFFFFF) return true;
    return false;
}

TEST_F(Program, OnlyTheFullProgramShowsTheBatteryIcon) {
    const std::string script = "2600 snapshot corner.png\n2700 L R\n";
    ProgramRun run = play(testrom("demo"), script);
    EXPECT_EQ(run.status, 0);
    // Read before the second run, which writes its own corner.png over this one.
    EXPECT_TRUE(battery_icon_shown(snapshot("corner.png")));
    run = play(testrom("demo"), script, false, tolvern_nobattery);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(battery_icon_shown(snapshot("corner.png")));
}

}  // namespace
