// A USB joystick through the real program in menu mode: the configuration
// screen puts player 2 on it, its buttons are remapped, and the game that
// follows reads it as pad 2. The pad test cartridge keeps the pad bits it
// read in its battery RAM, which the file left after quitting shows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/menu_screen.h"
#include "tests/e2e/run_program.h"

namespace {

namespace fs = std::filesystem;

const std::string tolvern = TOLVERN_PROGRAM;

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// What the pad test cartridge saw: ports 0xDC and 0xDD at the start and at
// each change, and every bit that read pressed in some frame.
struct PadLog {
    std::vector<std::pair<int, int>> changes;
    int ever_dc = -1, ever_dd = -1;
};

PadLog pad_log(const std::string& sram_path) {
    const std::vector<uint8_t> sram = read_bytes(sram_path);
    PadLog log;
    if (sram.size() != 32768 || std::string(sram.begin(), sram.begin() + 4) != "PADS") return log;
    log.ever_dc = sram[8];
    log.ever_dd = sram[9];
    const int logged = sram[10] | sram[11] << 8;
    for (int i = 0; i < logged; i++)
        log.changes.push_back({sram[16 + 2 * i], sram[17 + 2 * i]});
    return log;
}

// Port bits: a pressed contact reads 0.
constexpr std::pair<int, int> IDLE{0xFF, 0xFF};
constexpr std::pair<int, int> P2_LEFT{0xFF, 0xFE}, P2_DOWN{0x7F, 0xFF}, P2_BUTTON1{0xFF, 0xFB},
    P2_BUTTON2{0xFF, 0xF7}, P1_RIGHT{0xF7, 0xFF};

// Offsets in a settings file.
constexpr size_t PLAYER_COUNT = 284, PLAYER1 = 304, PLAYER2 = 340;
constexpr size_t KEY_JOYSTICK = 0, KEY_USE_JOYSTICK = 4, KEY_BUTTON2 = 24, KEY_BUTTON1 = 28,
                 KEY_PAUSE = 32;

class JoystickProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = make_start_dir();
        fs::create_directory(dir + "/roms");
        fs::copy_file(std::string(TOLVERN_TESTROM_DIR) + "/padlog.sms", dir + "/roms/padlog.sms");
    }
    void TearDown() override {
        if (!HasFailure())
            fs::remove_all(dir);
        else
            std::printf("kept %s\n", dir.c_str());
    }
    ProgramRun run_menu(const std::string& script) {
        return run_program({tolvern, {}, dir, script});
    }
    Snapshot snapshot(const char* name) { return read_snapshot(dir + "/" + name); }
    // The cartridge's settings file for two players: the nine key fields of
    // each, in file order.
    void write_game_settings(const std::array<uint32_t, 9>& player1,
                             const std::array<uint32_t, 9>& player2) {
        std::vector<uint8_t> stored(376, 0);
        auto put = [&stored](size_t at, uint32_t value) {
            for (int i = 0; i < 4; i++)
                stored[at + i] = static_cast<uint8_t>(value >> (8 * i));
        };
        put(0, 22050);
        put(4, 1);
        put(20, 144);
        std::memcpy(&stored[28], "marquees/!none.png", 19);
        put(PLAYER_COUNT, 2);
        put(288, 0x3F800000); // Z80 speed 1.0
        put(292, 1);
        for (size_t i = 0; i < 9; i++) {
            put(PLAYER1 + 4 * i, player1[i]);
            put(PLAYER2 + 4 * i, player2[i]);
        }
        std::ofstream(dir + "/data/padlog.cfg", std::ios::binary)
            .write(reinterpret_cast<const char*>(stored.data()),
                   static_cast<std::streamsize>(stored.size()));
    }
    std::string cells(const Snapshot& shot, int x, int y, int count) {
        return menu_text_at(menu_text_pixels(shot), x, y, count);
    }
    std::string dir;
};

// The menu runs on the virtual clock: the browser reads the keys every
// 50 ms from 1.5 s on, the option menu and the configuration screen every
// 75 ms. Each key below is held across exactly one of those reads.
constexpr char OPEN_THE_GAME[] = "1725 DOWN\n1775\n" // browser: the cartridge under the cursor
                                 "1825 B\n1875\n";   // its option menu

TEST_F(JoystickProgram, PlayerTwoOnAJoystickRemappedReachesPadTwo) {
    const ProgramRun run = run_menu(std::string("joystick 0 12 2 Test Pad\n") + OPEN_THE_GAME +
                                    "1940 UP\n2010\n2090 UP\n2160\n" // option menu: CONFIGURE INPUT
                                    "2240 B\n2310\n"                 // the configuration screen
                                    "2390 DOWN\n2460\n2540 DOWN\n2610\n"
                                    "2690 B\n2760\n" // player 2: the joystick
                                    "2800 snapshot devices.png\n"
                                    "2840 DOWN\n2910\n2990 B\n3060\n" // player 2's remap screen
                                    "3500 js0 button 3 1\n3600 js0 button 3 0\n"
                                    "3800 js0 button 5 1\n3900 js0 button 5 0\n"
                                    "4100 js0 button 7 1\n4200 js0 button 7 0\n"
                                    "4280 snapshot remapped.png\n"
                                    "4900 SELECT\n5000\n" // done; the option menu again
                                    "5200 SELECT\n5300\n" // play
                                    "6000 js0 axis 0 -32767\n6200 js0 axis 0 0\n"
                                    "6400 js0 button 3 1\n6600 js0 button 3 0\n"
                                    "6800 js0 button 5 1\n7000 js0 button 5 0\n"
                                    "7200 js0 axis 1 32767\n7400 js0 axis 1 0\n"
                                    "7600 js0 button 0 1\n7800 js0 button 0 0\n" // not mapped
                                    "8000 RIGHT\n8200\n"                         // player 1's pad
                                    "8600 L R\n8700\n9000 close\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Exiting..."), std::string::npos);

    const Snapshot devices = snapshot("devices.png");
    EXPECT_TRUE(menu_centred(devices, 45, "CONFIGURE INPUT"));
    EXPECT_EQ(menu_text(devices, 32, 75), "P1 INPUT: GP2X JOYSTICK");
    EXPECT_EQ(menu_text(devices, 16, 105), "->P2 INPUT: TEST PAD")
        << "the joystick's name, upper-cased";
    EXPECT_TRUE(menu_centred(devices, 215, "-PRESS (SELECT) WHEN DONE-"));

    const Snapshot remapped = snapshot("remapped.png");
    EXPECT_EQ(cells(remapped, 70, 175, 15), "PRESS BUTTON 1:");
    EXPECT_EQ(menu_text(remapped, 220, 175), "3");
    EXPECT_EQ(cells(remapped, 70, 185, 15), "PRESS BUTTON 2:");
    EXPECT_EQ(menu_text(remapped, 220, 185), "5");
    EXPECT_EQ(cells(remapped, 70, 195, 18), "PRESS PAUSE BUTTON");
    EXPECT_EQ(menu_text(remapped, 220, 195), "7");

    const std::vector<uint8_t> saved = read_bytes(dir + "/data/padlog.cfg");
    ASSERT_EQ(saved.size(), 376u) << "the game's settings, written as it started";
    EXPECT_EQ(le32(saved, PLAYER_COUNT), 2u);
    EXPECT_EQ(le32(saved, PLAYER1 + KEY_USE_JOYSTICK), 0u);
    EXPECT_EQ(le32(saved, PLAYER2 + KEY_USE_JOYSTICK), 1u);
    EXPECT_EQ(le32(saved, PLAYER2 + KEY_JOYSTICK), 1u);
    EXPECT_EQ(le32(saved, PLAYER2 + KEY_BUTTON1), 3u);
    EXPECT_EQ(le32(saved, PLAYER2 + KEY_BUTTON2), 5u);
    EXPECT_EQ(le32(saved, PLAYER2 + KEY_PAUSE), 7u);

    const PadLog log = pad_log(dir + "/saves/padlog.sram");
    const std::vector<std::pair<int, int>> seen = {
        IDLE, P2_LEFT, IDLE, P2_BUTTON1, IDLE, P2_BUTTON2, IDLE, P2_DOWN, IDLE, P1_RIGHT, IDLE};
    EXPECT_EQ(log.changes, seen) << "button 0, not mapped, changed nothing";
    EXPECT_EQ(log.ever_dc, P2_DOWN.first & P1_RIGHT.first);
    EXPECT_EQ(log.ever_dd, P2_LEFT.second & P2_BUTTON1.second & P2_BUTTON2.second);
}

// A settings file from another run: player 1 on joystick 2, which is not
// open now, and player 2 on joystick 1 with button numbers the record keeps
// no state for. The file is read and played without fault: player 1 reads
// nothing, player 2 only its joystick's directions.
TEST_F(JoystickProgram, SettingsNamingButtonsBeyondTheKeptStatesAndAJoystickNotOpen) {
    write_game_settings({2, 1, 0x1, 0x10, 0x4, 0x40, 32, 255, 254},
                        {1, 1, 0, 0, 0, 0, 200, 40, 32});

    const ProgramRun run =
        run_menu(std::string("joystick 0 255 2 Many Buttons\n") + OPEN_THE_GAME +
                 "2000 SELECT\n2100\n" // play
                 "3000 js0 button 40 1\n3000 js0 button 200 1\n3000 js0 button 32 1\n"
                 "3200 js0 button 40 0\n3200 js0 button 200 0\n3200 js0 button 32 0\n"
                 "3400 js0 axis 0 -32767\n3600 js0 axis 0 0\n"
                 "3800 RIGHT\n4000\n" // player 1's joystick is not there
                 "4400 L R\n4500\n5000 close\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Exiting..."), std::string::npos);
    const PadLog log = pad_log(dir + "/saves/padlog.sram");
    const std::vector<std::pair<int, int>> seen = {IDLE, P2_LEFT, IDLE};
    EXPECT_EQ(log.changes, seen);
    const std::vector<uint8_t> saved = read_bytes(dir + "/data/padlog.cfg");
    ASSERT_EQ(saved.size(), 376u);
    EXPECT_EQ(le32(saved, PLAYER1 + KEY_JOYSTICK), 0u)
        << "the handle of a joystick not open is dropped";
    EXPECT_EQ(le32(saved, PLAYER2 + KEY_JOYSTICK), 1u);
    EXPECT_EQ(le32(saved, PLAYER2 + KEY_BUTTON1), 40u) << "button numbers kept as stored";
}

// Player 2's joystick pulled out while its stick and a button are held: the
// game reads them released from then on, and player 1 plays on.
TEST_F(JoystickProgram, AJoystickUnpluggedWhileHeldReadsReleased) {
    write_game_settings({0, 0, 0x1, 0x10, 0x4, 0x40, 0x2000, 0x4000, 0x100},
                        {1, 1, 0, 0, 0, 0, 1, 0, 2});
    const ProgramRun run = run_menu(std::string("joystick 0 12 2 Test Pad\n") + OPEN_THE_GAME +
                                    "2000 SELECT\n2100\n" // play
                                    "3000 js0 axis 0 -32767\n3000 js0 button 0 1\n"
                                    "3400 js0 unplug\n"
                                    "3800 RIGHT\n4000\n"
                                    "4400 L R\n4500\n5000 close\n");
    EXPECT_EQ(run.status, 0) << run.err;
    const PadLog log = pad_log(dir + "/saves/padlog.sram");
    const std::vector<std::pair<int, int>> seen = {
        IDLE, {0xFF, P2_LEFT.second & P2_BUTTON1.second}, IDLE, P1_RIGHT, IDLE};
    EXPECT_EQ(log.changes, seen);
}

// The configuration screen opened and left at once keeps player 2 on its
// joystick: the game that follows reads it.
TEST_F(JoystickProgram, OpeningAndLeavingTheConfigurationKeepsTheDevices) {
    write_game_settings({0, 0, 0x1, 0x10, 0x4, 0x40, 0x2000, 0x4000, 0x100},
                        {1, 1, 0, 0, 0, 0, 1, 0, 2});
    const ProgramRun run = run_menu(std::string("joystick 0 12 2 Test Pad\n") + OPEN_THE_GAME +
                                    "1940 UP\n2010\n2090 UP\n2160\n" // CONFIGURE INPUT
                                    "2240 B\n2310\n"
                                    "2400 snapshot devices.png\n"
                                    "2500 SELECT\n2600\n" // done at once
                                    "2800 SELECT\n2900\n" // play
                                    "4000 js0 axis 0 -32767\n4200 js0 axis 0 0\n"
                                    "4600 L R\n4700\n5000 close\n");
    EXPECT_EQ(run.status, 0) << run.err;
    const Snapshot devices = snapshot("devices.png");
    EXPECT_EQ(menu_text(devices, 16, 75), "->P1 INPUT: GP2X JOYSTICK");
    EXPECT_EQ(menu_text(devices, 32, 105), "P2 INPUT: TEST PAD");
    const PadLog log = pad_log(dir + "/saves/padlog.sram");
    const std::vector<std::pair<int, int>> seen = {IDLE, P2_LEFT, IDLE};
    EXPECT_EQ(log.changes, seen);
    const std::vector<uint8_t> saved = read_bytes(dir + "/data/padlog.cfg");
    ASSERT_EQ(saved.size(), 376u);
    EXPECT_EQ(le32(saved, PLAYER_COUNT), 2u);
    EXPECT_EQ(le32(saved, PLAYER2 + KEY_USE_JOYSTICK), 1u);
    EXPECT_EQ(le32(saved, PLAYER2 + KEY_JOYSTICK), 1u);
}

} // namespace
