// Menu mode of the real program, headless: the browser over a prepared ROM
// directory, the option menu, the marquee selector and the games they start,
// driven frame by frame and judged by the menu text on the LCD and by the
// files the program leaves.
#include <gtest/gtest.h>
#include <png.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cart/cart_files.h"
#include "tests/common/forged_image.h"
#include "tests/e2e/menu_screen.h"
#include "tests/e2e/menu_script.h"
#include "tests/e2e/run_program.h"

namespace {

namespace fs = std::filesystem;

const std::string tolvern = TOLVERN_PROGRAM;
std::string testrom(const char* name) { return std::string(TOLVERN_TESTROM_DIR) + "/" + name + ".sms"; }

constexpr uint32_t TITLED_CRC = 0xf0f35c22;  // "20 em 1 (Brazil)" in the title database
// browser_rows() reads this many rows and rows_then_blank() pads to the same number, so a
// comparison of the two also proves that nothing is drawn below the expected list.
constexpr int ROWS = 13;

// The browser's 13 rows read from x 8 on: the cursor's two cells, a folder
// from the third cell, a file from the fourth.
std::vector<std::string> browser_rows(const Snapshot& shot) {
    // The rows stand 10 pixels apart from y 75, so row 3 is read at y 105. The marquee selector's
    // names are read with this function too. A row with nothing on it gives an empty string, since
    // menu_text() drops trailing blanks.
    std::vector<std::string> rows;
    for (int r = 0; r < ROWS; r++) rows.push_back(menu_text(shot, 8, 75 + 10 * r));
    return rows;
}

// An option-menu row as "-> LABEL | VALUE" (the cursor only when it is there).
std::string option_row(const Snapshot& shot, int y) {
    // The label's 17 cells of 8 pixels run from x 70 to x 206 and so end just short of the value
    // at x 210. Without the cursor its two cells read as empty and the row begins with the label,
    // as in "Z80 SPEED: | X 1.0".
    const auto pixels = menu_text_pixels(shot);
    const std::string cursor = menu_text_at(pixels, 54, y, 2);
    return (cursor.empty() ? "" : cursor + " ") + menu_text_at(pixels, 70, y, 17) + " | " + menu_text(shot, 210, y);
}

// Fills a list up with empty strings, which is how browser_rows() reports blank rows. A list of
// more than ROWS entries would be cut.
std::vector<std::string> rows_then_blank(std::vector<std::string> rows) {
    rows.resize(ROWS);
    return rows;
}

// A file that cannot be opened gives an empty string rather than an error, so a comparison with
// expected text fails on a missing file as it does on a wrong one.
std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the file is complete before the program is run on it.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A picture of one colour.
void write_png(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; i++) rgb.insert(rgb.end(), {r, g, b});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng work it out from the width, which suits the tightly packed
    // rows built above. A fatal assertion in a helper leaves only the helper: the calling test is
    // marked failed but goes on.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
}

// Each char goes through uint8_t first, since a signed char would spread its sign over the upper
// bits: 44100 is stored as 44 AC 00 00, and AC taken as negative would spoil the result. The top
// byte is widened to uint32_t so that its shift cannot reach an int's sign bit. The caller sees to
// it that `at` + 3 lies inside the string.
uint32_t le32_at(const std::string& bytes, size_t at) {
    return uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// Colours are 0xRRGGBB, as Snapshot::at() gives them. The limits leave room for small differences:
// the channel asked for must be above 200 and the other two below 60, so black and white both
// fail.
bool bluish(uint32_t c) { return (c & 0xFF) > 200 && (c >> 16 & 0xFF) < 60 && (c >> 8 & 0xFF) < 60; }
bool reddish(uint32_t c) { return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) < 60 && (c & 0xFF) < 60; }

// Each test gets a start directory of its own, puts files into it, runs the program there and then
// reads back the snapshots and files left in it. Only the ROM folder is made here; the tests write
// into data and marquees without creating them, so make_start_dir() has to provide both.
class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_start_dir();
        roms = dir + "/roms";
        fs::create_directory(roms);
    }
    void TearDown() override {
        // After a failure the directory stays and its path is printed, so the snapshots and
        // settings of that run can be looked at.
        if (!HasFailure()) fs::remove_all(dir);
        else std::printf("kept %s\n", dir.c_str());
    }
    // May be called several times in one test: the directory is kept between runs, so a later run
    // starts from the files an earlier one wrote. Tests call it as this->run() because their local
    // result is also named run and hides the method.
    ProgramRun run(const MenuScript& script, bool wav = false) {
        return run_program({tolvern, {}, dir, script.text(), wav});
    }
    Snapshot snapshot(const char* name) { return read_snapshot(dir + "/" + name); }
    void copy_rom(const char* name, const std::string& to) { fs::copy_file(testrom(name), to); }
    // Leaving with the browser's exit keys.
    void expect_left(const ProgramRun& run) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Exiting..."), std::string::npos) << run.out;
    }
    std::string dir, roms;
};

TEST_F(Menu, BrowserListsFoldersThenCartridgesInOrder) {
    for (const char* folder : {"beta", "Alpha"}) fs::create_directory(roms + "/" + folder);
    for (const char* name : {"b.sms", "A.gg", "c.zip", "notes.txt", "x.SMS", "d.sms.bak"}) write_text(roms + "/" + name, "x");
    write_text(roms + "/" + std::string(90, 'L') + ".sms", "x");
    MenuScript script;
    script.idle().snapshot("list.png").tap("DOWN", 3).snapshot("on_file.png").then("close");
    const ProgramRun run = this->run(script);
    expect_left(run);
    const Snapshot list = snapshot("list.png");
    EXPECT_TRUE(menu_centred(list, 43, "SELECT A ROM"));
    EXPECT_TRUE(menu_centred(list, 215, "-(START/SELECT)EXIT  (B)CONTINUE-"));
    EXPECT_EQ(browser_rows(list), rows_then_blank({"-><..>", "  <ALPHA>", "  <BETA>", "   A.GG", "   B.SMS",
                                                   "   C.ZIP", "   D.SMS.BAK"}));
    EXPECT_EQ(browser_rows(snapshot("on_file.png"))[3], " ->A.GG") << "the cursor of a file stands at x 16";
    EXPECT_NE(run.err.find("are longer than 79 characters and are not listed"), std::string::npos) << run.err;
}

TEST_F(Menu, OpeningAFolderAndItsParent) {
    fs::create_directory(roms + "/Alpha");
    write_text(roms + "/Alpha/inner.sms", "x");
    write_text(roms + "/top.sms", "x");
    MenuScript script;
    script.hold("DOWN").hold("B").opened_folder().snapshot("inside.png");
    script.idle().hold("B").opened_folder().snapshot("parent.png").hold("A Y").then("close");
    ProgramRun run = this->run(script);
    expect_left(run);
    EXPECT_EQ(browser_rows(snapshot("inside.png")), rows_then_blank({"-><..>", "   INNER.SMS"}));
    EXPECT_EQ(browser_rows(snapshot("parent.png")), rows_then_blank({"-><..>", "  <ALPHA>", "   TOP.SMS"}));
    // A + Y remembers the directory the browser is in: "<..>" took "Alpha" off.
    EXPECT_EQ(text_of(dir + "/tolvern.cfg"), fs::canonical(roms).string());

    // The next start lists the directory remembered.
    MenuScript again;
    again.idle().snapshot("again.png").then("close");
    run = this->run(again);
    expect_left(run);
    EXPECT_EQ(browser_rows(snapshot("again.png")), rows_then_blank({"-><..>", "  <ALPHA>", "   TOP.SMS"}));
}

// Every trip into a folder and back leaves the path as it was: after 40 the
// folder's game still opens, and the directory remembered is the plain one.
TEST_F(Menu, FortyTripsIntoAFolderAndBackKeepThePathShort) {
    fs::create_directory(roms + "/Alpha");
    copy_rom("demo", roms + "/Alpha/demo.sms");
    MenuScript script;
    for (int trip = 0; trip < 40; trip++) script.hold("DOWN").hold("B").opened_folder().idle().hold("B").opened_folder();
    script.snapshot("back.png").hold("A Y");
    script.hold("DOWN").hold("B").opened_folder().hold("DOWN").hold("B").option_menu().snapshot("options.png");
    script.hold("SELECT").played().in_game(1500, "L R").in_game(1800, "").in_game(2500, "close");
    const ProgramRun run = this->run(script);
    expect_left(run);
    EXPECT_EQ(browser_rows(snapshot("back.png")), rows_then_blank({"-><..>", "  <ALPHA>"}));
    EXPECT_EQ(text_of(dir + "/tolvern.cfg"), fs::canonical(roms).string());
    EXPECT_TRUE(menu_centred(snapshot("options.png"), 33, "DEMO"));
    EXPECT_TRUE(fs::exists(dir + "/data/demo.cfg")) << "the game was started\n" << run.err;
}

// A file deleted from the menu, or gone from the folder behind its back, does
// not come back from "roms.crc" when the folder is listed again.
TEST_F(Menu, DeletedGamesDoNotComeBackFromTheCache) {
    for (const char* name : {"a.sms", "b.sms", "c.sms"}) write_text(roms + "/" + name, "x");
    MenuScript script;
    script.idle().hold("SELECT Y").rescanned(4).tap("DOWN", 2).hold("VOLDOWN X A").then("close");
    ProgramRun run = this->run(script);
    expect_left(run);
    ASSERT_FALSE(fs::exists(roms + "/b.sms"));
    EXPECT_EQ(text_of(roms + "/roms.crc").size(), 3u * 168) << "the cache lost its entry";

    fs::remove(roms + "/c.sms");
    MenuScript again;
    again.idle().snapshot("again.png").then("close");
    run = this->run(again);
    expect_left(run);
    EXPECT_EQ(browser_rows(snapshot("again.png")), rows_then_blank({"-><..>", "   A.SMS"}));
}

TEST_F(Menu, RescanShowsDatabaseTitlesAndTheCacheKeepsThem) {
    fs::create_directory(roms + "/sub");
    const std::vector<uint8_t> titled = image_with_crc(TITLED_CRC);
    std::ofstream(roms + "/titled.sms", std::ios::binary).write(reinterpret_cast<const char*>(titled.data()), titled.size());
    copy_rom("demo", roms + "/plain.sms");
    MenuScript script;
    script.idle().snapshot("before.png").hold("SELECT Y").rescanned(4).snapshot("after.png").then("close");
    ProgramRun run = this->run(script);
    expect_left(run);
    EXPECT_EQ(browser_rows(snapshot("before.png")),
              rows_then_blank({"-><..>", "  <SUB>", "   PLAIN.SMS", "   TITLED.SMS"}));
    EXPECT_EQ(browser_rows(snapshot("after.png")),
              rows_then_blank({"-><..>", "  <SUB>", "   PLAIN.SMS", "   20 EM 1 (BRAZIL)"}));
    const std::string cache = text_of(roms + "/roms.crc");
    ASSERT_EQ(cache.size(), 4u * 168);
    EXPECT_EQ(le32_at(cache, 3 * 168 + 164), TITLED_CRC);
    EXPECT_EQ(cache.substr(3 * 168, 17), std::string("20 em 1 (Brazil)\0", 17));

    // Read back from the cache, the title is kept.
    MenuScript again;
    again.idle().snapshot("cached.png").then("close");
    run = this->run(again);
    expect_left(run);
    EXPECT_EQ(browser_rows(snapshot("cached.png")),
              rows_then_blank({"-><..>", "  <SUB>", "   PLAIN.SMS", "   20 EM 1 (BRAZIL)"}));
    EXPECT_EQ(run.err.find("roms.crc"), std::string::npos) << run.err;

    // A file added since is listed, and the name still there keeps its title.
    write_text(roms + "/added.sms", "x");
    run = this->run(again);
    expect_left(run);
    EXPECT_EQ(browser_rows(snapshot("cached.png")),
              rows_then_blank({"-><..>", "  <SUB>", "   ADDED.SMS", "   PLAIN.SMS", "   20 EM 1 (BRAZIL)"}));
    EXPECT_NE(run.err.find("roms.crc does not list the directory as it is now"), std::string::npos) << run.err;
    EXPECT_EQ(text_of(roms + "/roms.crc"), cache) << "kept until the next rescan";
}

// The rescan draws only its progress bar, a step a flip: above it, every
// step shows the browser as it stood when the rescan began, not the older
// frames the ring of display buffers held.
TEST_F(Menu, RescanShowsTheBrowserAsItStoodAtEveryStep) {
    for (const char* name : {"a.sms", "b.sms", "c.sms", "d.sms", "e.sms", "f.sms"}) write_text(roms + "/" + name, "x");
    MenuScript script;
    script.idle().tap("DOWN", 2).hold("SELECT Y");
    const int steps = 6;  // seven entries
    for (int i = 0; i < steps; i++) script.snapshot("step" + std::to_string(i) + ".png").rescanned(2);
    script.then("close");
    const ProgramRun run = this->run(script);
    expect_left(run);
    for (int i = 0; i < steps; i++) {
        SCOPED_TRACE(i);
        const Snapshot shot = snapshot(("step" + std::to_string(i) + ".png").c_str());
        EXPECT_TRUE(menu_centred(shot, 43, "SELECT A ROM"));
        EXPECT_EQ(browser_rows(shot), rows_then_blank({"  <..>", "   A.SMS", " ->B.SMS", "   C.SMS", "   D.SMS",
                                                       "   E.SMS", "   F.SMS"}));
    }
}

TEST_F(Menu, DeleteRemovesTheFileUnderTheCursor) {
    for (const char* name : {"a.sms", "b.sms", "c.sms"}) write_text(roms + "/" + name, "x");
    MenuScript script;
    script.tap("DOWN", 2).hold("VOLDOWN X A").snapshot("deleted.png").hold("CLICK X A").snapshot("again.png");
    script.then("close");
    const ProgramRun run = this->run(script);
    expect_left(run);
    EXPECT_FALSE(fs::exists(roms + "/b.sms"));
    EXPECT_EQ(browser_rows(snapshot("deleted.png")), rows_then_blank({"  <..>", "   A.SMS", " ->C.SMS"}));
    EXPECT_FALSE(fs::exists(roms + "/c.sms")) << "the stick click stands in for VOL DOWN";
    EXPECT_TRUE(fs::exists(roms + "/a.sms"));
    EXPECT_EQ(browser_rows(snapshot("again.png")), rows_then_blank({"  <..>", " ->A.SMS"}))
        << "the last entry gone, the cursor goes to the new last";
}

TEST_F(Menu, DeletingTheLastEntryOfTheLastPageShowsTheNewLast) {
    for (char c = 'a'; c <= 'm'; c++) write_text(roms + "/" + c + ".sms", "x");
    MenuScript script;
    // Held to the end of the 14 entries: ".." scrolls out, the cursor on M.SMS.
    script.hold("DOWN", 25).snapshot("end.png").idle().hold("VOLDOWN X A").snapshot("deleted.png").then("close");
    const ProgramRun run = this->run(script);
    expect_left(run);
    EXPECT_EQ(browser_rows(snapshot("end.png"))[12], " ->M.SMS");
    EXPECT_FALSE(fs::exists(roms + "/m.sms"));
    const std::vector<std::string> rows = browser_rows(snapshot("deleted.png"));
    EXPECT_EQ(rows[0], "  <..>") << "the 13 entries left fit the page";
    EXPECT_EQ(rows[12], " ->L.SMS");
}

// A key or the stick held from 10 ms before a frame reads it, for `ms`: the
// rows (or, for L, R, LEFT and RIGHT, the entries) the cursor moves by.
struct Held {
    const char* press;
    const char* release;
    int ms, moved;
};

// Each hold in turn on the screen the script has reached, let go for a frame
// before the next, a snapshot after that frame: `name` and the hold's index.
void play_holds(MenuScript& script, const std::vector<Held>& holds, const std::string& name) {
    for (size_t i = 0; i < holds.size(); i++)
        script.held_for(holds[i].ms, holds[i].press, holds[i].release).idle().snapshot(name + std::to_string(i) + ".png");
}

// The number in the name under a list's cursor ("->G17.SMS": 17), -1 for none.
int number_under_cursor(const Snapshot& shot) {
    for (const std::string& row : browser_rows(shot)) {
        const size_t at = row.find("->");
        if (at == std::string::npos) continue;
        const size_t digit = row.find_first_of("0123456789", at);
        return digit == std::string::npos ? -1 : std::stoi(row.substr(digit));
    }
    return -1;
}

// The option menu's cursor as an index of its rows, -1 for none.
int option_cursor_index(const Snapshot& shot) {
    const int ys[] = {61, 71, 81, 101, 111, 121, 131, 151, 161, 181, 191};
    const auto pixels = menu_text_pixels(shot);
    for (int i = 0; i < 11; i++) {
        const int x = ys[i] == 181 ? 84 : ys[i] == 191 ? 88 : 54;
        if (menu_text_at(pixels, x, ys[i], 2) == "->") return i;
    }
    return -1;
}

constexpr char STICK_UP[] = "js0 axis 1 -32767", STICK_DOWN[] = "js0 axis 1 32767", STICK_CENTRE_Y[] = "js0 axis 1 0";
constexpr char STICK_LEFT[] = "js0 axis 0 -32767", STICK_RIGHT[] = "js0 axis 0 32767", STICK_CENTRE_X[] = "js0 axis 0 0";

// A press moves by one; a key held on repeats only after about 300 ms, then
// at every frame. The browser's frames are 50 ms: a hold of 350 ms is read by
// seven frames, the first and the seventh move; 400 ms by eight, three move;
// 500 ms by ten, five move. Paging keys repeat as the cursor keys do.
TEST_F(Menu, BrowserKeysMoveOnceAndRepeatOnlyWhenHeld) {
    for (int i = 1; i <= 80; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "g%02d.sms", i);
        write_text(roms + "/" + name, "x");
    }
    const std::vector<Held> holds = {
        {"DOWN", "", 30, 1},    {"DOWN", "", 100, 1},  {"DOWN", "", 150, 1},  {"DOWN", "", 200, 1},
        {"DOWN", "", 350, 2},   {"DOWN", "", 500, 5},  {"UP", "", 100, -1},
        {STICK_DOWN, STICK_CENTRE_Y, 30, 1},           {STICK_DOWN, STICK_CENTRE_Y, 100, 1},
        {STICK_DOWN, STICK_CENTRE_Y, 200, 1},          {STICK_DOWN, STICK_CENTRE_Y, 500, 5},
        {STICK_UP, STICK_CENTRE_Y, 150, -1},
        {"R", "", 100, 13},     {"RIGHT", "", 150, 13}, {"L", "", 200, -13},  {"LEFT", "", 100, -13},
        {"R", "", 400, 39},     {"L", "", 400, -39},
        {STICK_RIGHT, STICK_CENTRE_X, 100, 13},        {STICK_LEFT, STICK_CENTRE_X, 100, -13},
    };
    MenuScript script;
    script.declare("joystick 0 12 2 Test Pad");
    play_holds(script, holds, "browser");
    script.then("close");
    const ProgramRun run = this->run(script);
    expect_left(run);
    int at = 0;  // ".." first
    for (size_t i = 0; i < holds.size(); i++) {
        SCOPED_TRACE(std::string(holds[i].press) + " held " + std::to_string(holds[i].ms) + " ms");
        at += holds[i].moved;
        EXPECT_EQ(number_under_cursor(snapshot(("browser" + std::to_string(i) + ".png").c_str())), at);
    }
}

// A stick pushed and let go between two reads of the browser still moves it
// once, and the next frame reads it let go.
TEST_F(Menu, AStickFlickBetweenTwoReadsMovesOneRow) {
    for (int i = 1; i <= 20; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "g%02d.sms", i);
        write_text(roms + "/" + name, "x");
    }
    MenuScript script;
    script.declare("joystick 0 12 2 Test Pad");
    script.idle().flicked_between_reads(30, STICK_DOWN, STICK_CENTRE_Y).idle().snapshot("flick.png");
    script.idle().flicked_between_reads(20, STICK_DOWN, STICK_CENTRE_Y).idle(3).snapshot("again.png").then("close");
    const ProgramRun run = this->run(script);
    expect_left(run);
    EXPECT_EQ(number_under_cursor(snapshot("flick.png")), 1);
    EXPECT_EQ(number_under_cursor(snapshot("again.png")), 2) << "one row a flick, not a held stick";
}

// The option menu's frames are 75 ms: 350 ms is read by five, 500 ms by
// seven. The stick's left and right step a value as A and B do, once a press.
TEST_F(Menu, OptionMenuKeysMoveOnceAndRepeatOnlyWhenHeld) {
    copy_rom("demo", roms + "/demo.sms");
    const std::vector<Held> values = {{STICK_RIGHT, STICK_CENTRE_X, 100, 0}, {STICK_LEFT, STICK_CENTRE_X, 500, 0}};
    const std::vector<Held> holds = {
        {"DOWN", "", 30, 1},  {"DOWN", "", 100, 1}, {"DOWN", "", 150, 1}, {"DOWN", "", 200, 1},
        {"DOWN", "", 350, 2}, {"DOWN", "", 500, 4}, {"UP", "", 100, -1},  {"UP", "", 500, -4},
        {STICK_DOWN, STICK_CENTRE_Y, 30, 1},        {STICK_DOWN, STICK_CENTRE_Y, 150, 1},
        {STICK_DOWN, STICK_CENTRE_Y, 500, 4},       {STICK_UP, STICK_CENTRE_Y, 100, -1},
    };
    MenuScript script;
    script.declare("joystick 0 12 2 Test Pad").hold("DOWN").hold("B").option_menu();
    play_holds(script, values, "value");
    play_holds(script, holds, "option");
    script.hold("SELECT START");
    const ProgramRun run = this->run(script);
    expect_left(run);
    EXPECT_EQ(option_row(snapshot("value0.png"), 61), "-> CPU SPEED: | 150 MHZ") << "one step from 144";
    EXPECT_EQ(option_row(snapshot("value1.png"), 61), "-> CPU SPEED: | 125 MHZ") << "four steps back";
    int at = 0;
    for (size_t i = 0; i < holds.size(); i++) {
        SCOPED_TRACE(std::string(holds[i].press) + " held " + std::to_string(holds[i].ms) + " ms");
        at = (at + holds[i].moved + 11) % 11;
        EXPECT_EQ(option_cursor_index(snapshot(("option" + std::to_string(i) + ".png").c_str())), at);
    }
}

// The marquee selector's frames are 50 ms, as the browser's.
TEST_F(Menu, MarqueeSelectorKeysMoveOnceAndRepeatOnlyWhenHeld) {
    copy_rom("demo", roms + "/demo.sms");
    for (int i = 0; i < 40; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "m%02d.png", i);
        write_text(dir + "/marquees/" + name, "x");
    }
    const std::vector<Held> holds = {
        {"DOWN", "", 30, 1},  {"DOWN", "", 100, 1}, {"DOWN", "", 150, 1}, {"DOWN", "", 200, 1},
        {"DOWN", "", 350, 2}, {"DOWN", "", 500, 5}, {"UP", "", 100, -1},  {"DOWN", "", 100, 1},
        {"R", "", 100, 13},   {"L", "", 150, -13},
    };
    MenuScript script;
    script.hold("DOWN").hold("B").option_menu().hold("UP").hold("B").marquee_selector();
    play_holds(script, holds, "marquee");
    script.hold("START").marquee_chosen().hold("SELECT START");
    const ProgramRun run = this->run(script);
    expect_left(run);
    int at = 0;
    for (size_t i = 0; i < holds.size(); i++) {
        SCOPED_TRACE(std::string(holds[i].press) + " held " + std::to_string(holds[i].ms) + " ms");
        at += holds[i].moved;
        const Snapshot shot = snapshot(("marquee" + std::to_string(i) + ".png").c_str());
        EXPECT_TRUE(menu_centred(shot, 45, "SELECT MARQUEE"));
        EXPECT_EQ(number_under_cursor(shot), at);
    }
}

TEST_F(Menu, OptionMenuSettingPlaysTheGameAndIsSaved) {
    copy_rom("demo", roms + "/demo.sms");
    MenuScript script;
    script.hold("DOWN").hold("B").option_menu().snapshot("options.png");
    script.tap("DOWN", 7).hold("B").snapshot("changed.png").hold("L Y").hold("SELECT").played();
    script.in_game(3000, "L R").in_game(3300, "").in_game(4000, "snapshot back.png").in_game(4200, "close");
    const ProgramRun run = this->run(script, true);
    expect_left(run);

    const Snapshot options = snapshot("options.png");
    EXPECT_TRUE(menu_centred(options, 33, "DEMO"));
    EXPECT_TRUE(menu_centred(options, 41, "------------"));
    EXPECT_EQ(option_row(options, 61), "-> CPU SPEED: | 144 MHZ");
    EXPECT_EQ(option_row(options, 71), "Z80 SPEED: | X 1.0");
    EXPECT_EQ(option_row(options, 81), "NO SPRITE LIMIT: | ON");
    EXPECT_EQ(option_row(options, 101), "REGION/DISPLAY: | USA/NTSC");
    EXPECT_EQ(option_row(options, 111), "SCREEN MODE: | 1:1");
    EXPECT_EQ(option_row(options, 121), "GAME GEAR EXPAND: | OFF");
    EXPECT_EQ(option_row(options, 131), "GAME GEAR SIZE: | ORIG");
    EXPECT_EQ(option_row(options, 151), "AUDIO SAMPLING: | 22050");
    EXPECT_EQ(option_row(options, 161), "YAMAHA FM CHIP: | DISABLED");
    EXPECT_TRUE(menu_centred(options, 181, "CONFIGURE INPUT"));
    EXPECT_TRUE(menu_centred(options, 191, "SELECT MARQUEE"));
    EXPECT_TRUE(menu_centred(options, 215, "-(START)RETURN  (SELECT)PLAY GAME-"));
    EXPECT_EQ(option_row(snapshot("changed.png"), 151), "-> AUDIO SAMPLING: | 44100");

    // The game played at the rate chosen, and both files hold it.
    EXPECT_EQ(read_wav(dir + "/sound.wav").rate, 44100);
    EXPECT_EQ(le32_at(text_of(dir + "/data/demo.cfg"), 0), 44100u);
    EXPECT_EQ(le32_at(text_of(dir + "/data/default.cfg"), 0), 44100u) << "L + Y saved the defaults";
    EXPECT_EQ(text_of(dir + "/data/demo.cfg").size(), 376u);

    // After the game the browser is back where it was.
    EXPECT_EQ(browser_rows(snapshot("back.png")), rows_then_blank({"  <..>", " ->DEMO.SMS"}));
}

// A signal that asks the program to end leaves the browser as its exit keys
// do, and ends a game first as the quit keys do, battery RAM written.
TEST_F(Menu, SignalsLeaveTheBrowserAndEndAGameFirst) {
    copy_rom("mapper", roms + "/mapper.sms");
    struct Case {
        const char* name;
        int signal;
        bool in_game;
    };
    for (const Case& c : {Case{"SIGTERM in the browser", SIGTERM, false}, Case{"SIGHUP in a game", SIGHUP, true},
                          Case{"SIGINT in a game", SIGINT, true}}) {
        SCOPED_TRACE(c.name);
        const std::string sram = dir + "/saves/mapper.sram";
        fs::remove(sram);
        fs::remove(dir + "/now.png");
        MenuScript script;
        if (c.in_game) {
            script.hold("DOWN").hold("B").option_menu().hold("SELECT").played().in_game(1000, "snapshot now.png");
        } else {
            script.idle().snapshot("now.png");
        }
        const ProgramRun run = run_program({tolvern, {}, dir, script.text(), false, false, c.signal, "now.png"});
        expect_left(run);
        EXPECT_EQ(fs::exists(sram), c.in_game);
        if (c.in_game) {
            EXPECT_EQ(std::ifstream(sram, std::ios::binary).get(), 0x5A) << "what the cartridge wrote";
        }
    }
}

TEST_F(Menu, StartReturnsToTheBrowserAndSelectStartLeaves) {
    copy_rom("demo", roms + "/demo.sms");
    MenuScript script;
    // back_to_browser() puts the script back on the browser's 50 ms frames and restarts its key
    // delay, so the second option_menu() waits long enough before SELECT START is pressed.
    script.hold("DOWN").hold("B").option_menu().hold("START").back_to_browser().snapshot("back.png");
    script.hold("B").option_menu().hold("SELECT START");
    const ProgramRun run = this->run(script);
    expect_left(run);
    const Snapshot back = snapshot("back.png");
    EXPECT_TRUE(menu_centred(back, 43, "SELECT A ROM"));
    EXPECT_EQ(browser_rows(back)[1], " ->DEMO.SMS");
    EXPECT_FALSE(fs::exists(dir + "/data/demo.cfg")) << "no game was started";
    EXPECT_TRUE(fs::exists(dir + "/data/default.cfg")) << "made from the defaults at the first list";
}

TEST_F(Menu, AnImageThatCannotBeLoadedBringsTheBrowserBack) {
    write_text(roms + "/bad.sms", std::string(100, 'x'));
    MenuScript script;
    script.hold("DOWN").hold("B").option_menu().hold("SELECT").played();
    script.in_game(1000, "snapshot back.png").in_game(1100, "close");
    const ProgramRun run = this->run(script);
    expect_left(run);
    EXPECT_NE(run.err.find("bad.sms (100 bytes) is not a cartridge image"), std::string::npos) << run.err;
    EXPECT_EQ(browser_rows(snapshot("back.png")), rows_then_blank({"  <..>", " ->BAD.SMS"}));
    EXPECT_FALSE(fs::exists(dir + "/data/bad.cfg")) << "no settings file for a game that did not load";
}

// The browser says in short why an image did not load, for three seconds,
// between its title and its list.
TEST_F(Menu, AnImageThatCannotBeLoadedSaysWhyOnTheBrowser) {
    const ScratchDir zips;
    fs::copy_file(zips.write_zip("noimage.zip", {{"readme.txt", std::vector<uint8_t>(100, 'x')}}),
                  roms + "/noimage.zip");
    write_text(roms + "/empty.sms", "");
    write_text(roms + "/huge.sms", std::string(5 << 20, '\0'));
    std::string random(1000, '\0');
    for (size_t i = 0; i < random.size(); i++) random[i] = static_cast<char>((i * 2654435761u) >> 13);
    write_text(roms + "/random.sms", random);
    const struct {
        const char* file;
        const char* said;
    } cases[] = {
        {"empty", "NOT LOADED: THE FILE IS EMPTY"},
        {"huge", "NOT LOADED: 4 MB OR LARGER"},
        {"noimage", "NOT LOADED: NO IMAGE IN THE ZIP"},
        {"random", "NOT LOADED: SMALLER THAN 16 KB"},
    };
    MenuScript script;
    for (const auto& c : cases) {
        script.hold("DOWN").hold("B").option_menu().hold("SELECT").played().not_loaded();
        script.idle().snapshot(std::string(c.file) + ".png");
    }
    script.idle(59).snapshot("still.png").idle().snapshot("gone.png").then("close");
    const ProgramRun run = this->run(script);
    expect_left(run);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Snapshot shot = snapshot((std::string(c.file) + ".png").c_str());
        EXPECT_TRUE(menu_centred(shot, 43, "SELECT A ROM"));
        EXPECT_TRUE(menu_centred(shot, 63, c.said)) << menu_text(shot, 0, 63);
        EXPECT_FALSE(fs::exists(dir + "/data/" + c.file + ".cfg")) << "no settings file for a game that did not load";
    }
    EXPECT_TRUE(menu_centred(snapshot("still.png"), 63, "NOT LOADED: SMALLER THAN 16 KB"));
    EXPECT_EQ(menu_text(snapshot("gone.png"), 0, 63), "") << "shown for 60 frames";
    EXPECT_NE(run.err.find("random.sms (1000 bytes) is not a cartridge image"), std::string::npos) << run.err;
}

TEST_F(Menu, MarqueeSelectorListsPreviewsAndItsChoiceIsShownInTheGame) {
    copy_rom("demo", roms + "/demo.sms");
    write_png(dir + "/marquees/blue.png", 320, 240, 0, 0, 255);
    write_png(dir + "/marquees/red.png", 320, 240, 255, 0, 0);
    write_png(dir + "/marquees/small.png", 16, 16, 0, 255, 0);
    write_text(dir + "/marquees/broken.png", "not a picture");
    write_text(dir + "/marquees/notes.txt", "x");
    MenuScript script;
    script.hold("DOWN").hold("B").option_menu().hold("UP").hold("B").marquee_selector().snapshot("names.png");
    script.preview("blue_preview.png").hold("DOWN").preview("broken_preview.png");
    script.tap("DOWN", 2).preview("small_preview.png");
    script.tap("DOWN", 3).hold("B").snapshot("empty_row.png");   // row 6 holds no name: B picks nothing
    script.tap("UP", 4).hold("B").marquee_chosen().snapshot("options.png").hold("SELECT").played();
    script.in_game(1500, "snapshot game.png").in_game(1600, "L R").in_game(1900, "").in_game(2500, "close");
    const ProgramRun run = this->run(script);
    expect_left(run);

    const Snapshot names = snapshot("names.png");
    EXPECT_TRUE(menu_centred(names, 45, "SELECT MARQUEE"));
    EXPECT_TRUE(menu_centred(names, 215, "-(Y)PREVIEW (B)SELECT (START)NONE-"));
    EXPECT_EQ(browser_rows(names),
              rows_then_blank({" ->BLUE.PNG", "   BROKEN.PNG", "   RED.PNG", "   SMALL.PNG"}));

    const Snapshot blue = snapshot("blue_preview.png");
    ASSERT_EQ(blue.width, 320);
    EXPECT_TRUE(bluish(blue.at(10, 10)) && bluish(blue.at(160, 120)) && bluish(blue.at(310, 230)))
        << std::hex << blue.at(160, 120);
    for (const char* name : {"broken_preview.png", "small_preview.png"}) {
        const Snapshot black = snapshot(name);
        EXPECT_EQ(black.at(160, 120), 0u) << name;
        EXPECT_EQ(black.at(10, 10), 0u) << name;
    }
    EXPECT_NE(run.err.find("the marquee marquees/broken.png cannot be read; the preview is black"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the marquee marquees/small.png is 16 x 16, not 320 x 240"), std::string::npos) << run.err;

    const Snapshot empty_row = snapshot("empty_row.png");
    EXPECT_TRUE(menu_centred(empty_row, 45, "SELECT MARQUEE")) << "still choosing";
    EXPECT_EQ(browser_rows(empty_row)[6], " ->");

    EXPECT_EQ(menu_text(snapshot("options.png"), 88, 191), "->SELECT MARQUEE") << "back in the option menu";
    const Snapshot game = snapshot("game.png");
    EXPECT_TRUE(reddish(game.at(5, 5)) && reddish(game.at(300, 230))) << "the marquee around the picture";
    EXPECT_FALSE(reddish(game.at(160, 120))) << "the game over it";
    const std::string saved = text_of(dir + "/data/demo.cfg");
    ASSERT_EQ(saved.size(), 376u);
    EXPECT_STREQ(saved.c_str() + 28, "marquees/red.png");
}

TEST_F(Menu, FilesThatCannotBeWrittenSayWhyAndStayAsTheyWere) {
    copy_rom("demo", roms + "/demo.sms");
    write_text(dir + "/tolvern.cfg", "roms");
    // Each file's temporary name is taken by a folder that is not empty, so
    // no write can start.
    for (const std::string& taken : {dir + "/tolvern.cfg.tmp", dir + "/data/default.cfg.tmp",
                                     dir + "/data/demo.cfg.tmp", roms + "/roms.crc.tmp"}) {
        fs::create_directory(taken);
        write_text(taken + "/keep", "x");
    }
    MenuScript script;
    // The folder in the ROM directory is listed: .., roms.crc.tmp, demo.sms.
    // L+Y is held for three frames and pressed again: each frame writes the defaults.
    script.idle().hold("A Y").hold("SELECT Y").rescanned(3).tap("DOWN", 2).hold("B").option_menu();
    script.hold("L Y", 3).idle().hold("L Y").hold("SELECT");
    script.played();
    script.in_game(1500, "L R").in_game(1800, "").in_game(2500, "close");
    const ProgramRun run = this->run(script);
    expect_left(run);
    const std::string in_the_way = ".tmp cannot be created: Is a directory\n";
    const std::string rom_list = fs::canonical(roms).string() + "/roms.crc";
    // Each failure once, naming what is in the way; the defaults each time
    // the browser makes them (at the start and after the game) and once for
    // each press of L+Y.
    const struct {
        std::string said;
        size_t times;
    } cases[] = {
        {"the ROM directory cannot be written to " + dir + "/tolvern.cfg: " + dir + "/tolvern.cfg" + in_the_way, 1},
        {"the settings cannot be written to data/default.cfg: data/default.cfg" + in_the_way, 4},
        {"the settings cannot be written to data/demo.cfg: data/demo.cfg" + in_the_way, 1},
        {"the ROM list cannot be written to " + rom_list + ": " + rom_list + in_the_way, 1},
    };
    for (const auto& c : cases) {
        size_t times = 0;
        for (size_t at = run.err.find(c.said); at != std::string::npos; at = run.err.find(c.said, at + 1)) times++;
        EXPECT_EQ(times, c.times) << c.said << "\n" << run.err;
    }
    EXPECT_EQ(text_of(dir + "/tolvern.cfg"), "roms");
    EXPECT_FALSE(fs::exists(dir + "/data/default.cfg"));
    EXPECT_FALSE(fs::exists(dir + "/data/demo.cfg"));
    EXPECT_FALSE(fs::exists(roms + "/roms.crc"));
}

TEST_F(Menu, PathsTooLongForTheirBuffersAreRefusedWhereTheBrowserIs) {
    // The remembered ROM directory lies 40 characters short of the 4095 a
    // path may have; a folder or a file of more than 40 in it would pass it.
    std::string deep = fs::canonical(roms).string();
    while (deep.size() + 1 + 79 < 4095 - 40) deep.append("/").append(79, 'f');
    const size_t last = 4095 - 40 - deep.size() - 1;
    deep.append("/").append(last, 's');
    ASSERT_EQ(deep.size(), 4055u);
    const std::string third(79, 't'), file(75, 'g');
    fs::create_directories(deep);
    write_text(dir + "/tolvern.cfg", deep);
    // Their own paths are too long for the system: they are made, and later
    // removed, from inside the deep folder.
    const fs::path here = fs::current_path();
    fs::current_path(deep);
    fs::create_directory(third);
    write_text(file + ".sms", "x");
    fs::current_path(here);
    MenuScript script;
    script.hold("DOWN").hold("B").snapshot("third.png").hold("DOWN").hold("B").snapshot("file.png").then("close");
    const ProgramRun run = this->run(script);
    fs::current_path(deep);
    fs::remove(third);
    fs::remove(file + ".sms");
    fs::current_path(here);
    expect_left(run);
    EXPECT_NE(run.err.find("is not opened: its path is longer than 4095 characters"), std::string::npos) << run.err;
    EXPECT_EQ(browser_rows(snapshot("third.png"))[1], "-><" + std::string(33, 'T'))
        << "still in the deep folder, on the one below (34 characters drawn)";
    const Snapshot after_file = snapshot("file.png");
    EXPECT_TRUE(menu_centred(after_file, 43, "SELECT A ROM")) << "no option menu for a path that does not fit";
    EXPECT_EQ(browser_rows(after_file)[2].substr(0, 3), " ->");
    EXPECT_FALSE(fs::exists(dir + "/data/" + file + ".cfg"));
}

TEST_F(Menu, JoystickOneMirrorsTheMenuKeys) {
    copy_rom("demo", roms + "/demo.sms");
    write_text(roms + "/a.sms", "x");
    MenuScript script;
    script.declare("joystick 0 12 2 Test Pad").idle();
    // Two flicks of the stick, two rows.
    for (int i = 0; i < 2; i++) script.then("js0 axis 1 32767").idle().then("js0 axis 1 0").idle();
    script.snapshot("down.png");
    // Button 0 opens the file; held on, it does not also start the game.
    script.then("js0 button 0 1").idle().option_menu().idle().snapshot("held.png");
    script.then("js0 button 0 0").idle().then("js0 button 0 1").idle().played();
    script.in_game(500, "js0 button 0 0").in_game(1500, "snapshot game.png").in_game(1600, "L R").in_game(1900, "");
    // Button 1 with SELECT leaves from the browser.
    script.in_game(2500, "SELECT").in_game(2600, "js0 button 1 1");
    const ProgramRun run = this->run(script);
    expect_left(run);
    EXPECT_EQ(browser_rows(snapshot("down.png"))[2], " ->DEMO.SMS");
    EXPECT_TRUE(menu_centred(snapshot("held.png"), 33, "DEMO")) << "the option menu, not the game";
    EXPECT_FALSE(menu_centred(snapshot("game.png"), 43, "SELECT A ROM"));
    EXPECT_TRUE(fs::exists(dir + "/data/demo.cfg")) << "the game was started";
}

// Joystick 1's button 0 ends the configuration screen; still held back in
// the option menu, where it plays, it starts nothing until it is let go.
TEST_F(Menu, JoystickButtonThatEndsTheConfigurationDoesNotAlsoPlay) {
    copy_rom("demo", roms + "/demo.sms");
    MenuScript script;
    script.declare("joystick 0 12 2 Test Pad").hold("DOWN").hold("B").option_menu();
    script.tap("UP", 2).hold("B").snapshot("configuration.png");
    script.then("js0 button 0 1").idle(3).snapshot("held.png").then("js0 button 0 0").idle(2);
    script.snapshot("released.png").hold("SELECT START");
    const ProgramRun run = this->run(script);
    expect_left(run);
    EXPECT_TRUE(menu_centred(snapshot("configuration.png"), 45, "CONFIGURE INPUT"));
    for (const char* name : {"held.png", "released.png"}) {
        const Snapshot shot = snapshot(name);
        EXPECT_TRUE(menu_centred(shot, 33, "DEMO")) << name << ": the option menu, not the game";
        EXPECT_EQ(menu_text(shot, 84, 181), "->CONFIGURE INPUT") << name;
    }
    EXPECT_FALSE(fs::exists(dir + "/data/demo.cfg")) << "no game was started";
}

}  // namespace
