// The settings record, its file image and the settings files.
#include "frontend/settings.h"
#include "tests/common/case_name.h"
#include "tests/machine/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Assembles a little-endian word, low byte first, so the bytes 00 00 80 3F read as 0x3F800000. The
// top byte is cast to uint32_t before its shift because it would otherwise be promoted to int,
// where a byte of 0x80 or more shifts into the sign bit. The caller must keep offset + 3 inside
// the vector.
uint32_t word_at(const Bytes& bytes, size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// The inverse of word_at. It overwrites four bytes in place and never grows the vector, so the
// image keeps its size.
void put_word(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes[offset + i] = uint8_t(value >> (8 * i));
}

Bytes encoded(const Settings& s) {
    Bytes bytes(SETTINGS_FILE_BYTES);
    settings_encode(s, bytes.data());
    return bytes;
}

class SettingsFiles : public ::testing::Test {
  protected:
    std::string file(const char* name) const { return (dir.path() / name).string(); }
    TempDir dir;
};

// A record with every field set to a value the menu can give, none of them a default.
Settings every_field_set() {
    // The braces zero the whole record first. strcpy below fills the marquee field just up to its
    // terminator, so without them the rest of the field would hold stray bytes and two calls could
    // encode differently.
    Settings s{};
    s.sound_rate = 44100;
    s.export_region = 0;
    s.pal = 1;
    s.fm_chip = 2;
    s.codemasters = 1;
    s.cpu_mhz = 233;
    s.fullscreen = 1;
    std::strcpy(s.marquee_path, "marquees/arcade cabinet.png");
    s.player_count = 2;
    s.z80_speed = 1.7f;
    s.gg_size_orig = 0;
    s.no_sprite_limit = 0;
    s.gg_expand = 1;
    for (int p = 0; p < 2; p++) {
        PlayerKeys& k = s.players[p];
        // Slots count from 1, so player 1 stores slot 1 and player 2 slot 2. A read that is to
        // return this record unchanged needs both joysticks in its open mask.
        k.joystick = uint32_t(p + 1);
        k.use_joystick = p;
        // Several keys differ between the players, here 0x8000000 and 0x8000001, so a mix-up of
        // the two player blocks shows in the image.
        k.up = 0x8000000u + p;
        k.down = 0x10u << p;
        k.left = 0x400u;
        k.right = 0x800u;
        k.button2 = 3u + p;
        k.button1 = 0x1000u;
        k.pause = 0x200u;
    }
    return s;
}

// Compares the file images, not the structs, so padding inside a struct cannot make equal records
// differ. The speed is compared by its bits as well.
bool same(const Settings& a, const Settings& b) { return encoded(a) == encoded(b); }

// ---- The default record -------------------------------------------------

TEST(Settings, DefaultRecordGoldenBytes) {
    // The record is a global that other tests also write. settings_defaults leaves the players and
    // the tail of the marquee field alone, so leftovers there would reach the image unless cleared
    // first.
    std::memset(&settings, 0, sizeof settings);
    settings_defaults();
    // Must follow settings_defaults, which sets the player count to 1. Player 2 is then not polled
    // and gets no keys, so the block from offset 340 is expected to stay zero.
    settings_default_keys(settings.players);
    Bytes expected(SETTINGS_FILE_BYTES, 0);
    // Words that are not listed must be zero, among them the PAL flag at 8 and the FM chip at 12.
    // The speed at 288 is 1.0f.
    const std::pair<size_t, uint32_t> words[] = {
        {0, 22050}, {4, 1},   {20, 144},   {284, 1},    {288, 0x3F800000}, {292, 1},
        {296, 1},   {312, 0x1}, {316, 0x10}, {320, 0x4}, {324, 0x40},      {328, 0x2000},
        {332, 0x4000}, {336, 0x100},
    };
    for (auto [offset, value] : words) put_word(expected, offset, value);
    const char marquee[] = "marquees/!none.png";
    // sizeof counts the terminator, so 19 bytes are copied for the 18 characters.
    std::memcpy(expected.data() + 28, marquee, sizeof marquee);
    EXPECT_EQ(encoded(settings), expected);
}

TEST(Settings, DefaultsLeaveThePlayersAndTheRestOfTheMarqueeField) {
    Settings before = every_field_set();
    // Leaves no terminator anywhere in the field, so the string comparison below passes only if
    // settings_defaults writes one itself.
    std::memset(before.marquee_path, 'x', sizeof before.marquee_path);
    settings = before;
    settings_defaults();
    EXPECT_EQ(std::memcmp(settings.players, before.players, sizeof before.players), 0);
    EXPECT_STREQ(settings.marquee_path, "marquees/!none.png");
    // The 18 characters and their terminator take indexes 0 to 18, which makes 19 the first byte
    // that must survive.
    EXPECT_EQ(settings.marquee_path[19], 'x');
}

TEST(Settings, DefaultKeysSkipJoystickPlayersAndPlayersNotPolled) {
    const struct {
        int player_count;
        int use_joystick_1, use_joystick_2;
        bool player2_gets_keys;
    } cases[] = {
        {1, 1, 0, false},  // player 2 is not polled
        {2, 1, 0, true},
        {2, 0, 1, false},  // player 2 keeps the joystick
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh record, because settings_default_keys changes the global
        // and would carry its keys into the next case.
        settings = every_field_set();
        settings.player_count = c.player_count;
        settings.players[0].use_joystick = c.use_joystick_1;
        settings.players[1].use_joystick = c.use_joystick_2;
        const PlayerKeys old2 = settings.players[1];
        // The result is 1 in all three cases, also when player 2 is passed over.
        EXPECT_EQ(settings_default_keys(settings.players), 1);
        EXPECT_EQ(settings.players[0].use_joystick, 0);  // player 1 back on the pad
        EXPECT_EQ(settings.players[0].up, 0x1u);
        EXPECT_EQ(settings.players[0].pause, 0x100u);
        EXPECT_EQ(settings.players[0].joystick, 1u);     // the slot is not touched
        // Compares two truth values. Player 2 starts with up at 0x8000001, so 0x1 can come only
        // from the default keys.
        EXPECT_EQ(settings.players[1].up == 0x1u, c.player2_gets_keys);
        EXPECT_EQ(settings.players[1].joystick, old2.joystick);
    }
}

TEST(Settings, SpeedIsStoredAsItsSinglePrecisionBits) {
    Settings s = every_field_set();
    // Powers of two have a zero mantissa, so just the exponent moves: one step of 0x00800000 up
    // from 1.0f gives 2.0f, one step down gives 0.5f.
    const std::pair<float, uint32_t> cases[] = {{1.0f, 0x3F800000}, {2.0f, 0x40000000},
                                                {0.5f, 0x3F000000}};
    for (auto [speed, bits] : cases) {
        s.z80_speed = speed;
        EXPECT_EQ(word_at(encoded(s), 288), bits);
    }
}

// ---- Round trip ---------------------------------------------------------

TEST(Settings, EveryFieldAtItsOffset) {
    Bytes bytes = encoded(every_field_set());
    // Each player takes nine words, 36 bytes, from 304 and from 340. button2 comes before button1:
    // 328 holds 3 and 332 holds 0x1000. The speed and the marquee path are checked separately
    // below.
    const std::pair<size_t, uint32_t> words[] = {
        {0, 44100}, {4, 0}, {8, 1}, {12, 2}, {16, 1}, {20, 233}, {24, 1}, {284, 2},
        {292, 0}, {296, 0}, {300, 1},
        {304, 1}, {308, 0}, {312, 0x8000000}, {316, 0x10}, {320, 0x400}, {324, 0x800},
        {328, 3}, {332, 0x1000}, {336, 0x200},
        {340, 2}, {344, 1}, {348, 0x8000001}, {352, 0x20}, {356, 0x400}, {360, 0x800},
        {364, 4}, {368, 0x1000}, {372, 0x200},
    };
    for (auto [offset, value] : words) EXPECT_EQ(word_at(bytes, offset), value) << offset;
    float speed;
    uint32_t bits = word_at(bytes, 288);
    // Copying the bits turns the word back into a float without breaking the aliasing rules, as a
    // pointer cast would.
    std::memcpy(&speed, &bits, sizeof speed);
    EXPECT_EQ(speed, 1.7f);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 28), "marquees/arcade cabinet.png");
}

TEST_F(SettingsFiles, RoundTripKeepsEveryField) {
    const Settings original = every_field_set();
    const std::string path = file("game.cfg");
    ASSERT_EQ(settings_file_write(path.c_str(), original), 1);
    EXPECT_EQ(read_file(path), encoded(original));
    // A successful write must leave no temporary file beside the target.
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    Settings loaded{};
    // Mask 0x3 says that joysticks 1 and 2 are open, the two slots stored in the record. With a
    // bit missing, that slot would load as PLAYER_NO_JOYSTICK and the comparison would fail.
    ASSERT_EQ(settings_file_read(path.c_str(), &loaded, 0x3), 1);
    EXPECT_TRUE(same(loaded, original));
}

TEST_F(SettingsFiles, WriteReplacesAnOlderFile) {
    const std::string path = file("default.cfg");
    // The old file reaches well past the last word of the image at 372, so a write that kept its
    // tail would show in the size.
    write_file(path, Bytes(1000, 0xAB));
    Settings s = every_field_set();
    ASSERT_EQ(settings_file_write(path.c_str(), s), 1);
    EXPECT_EQ(read_file(path).size(), SETTINGS_FILE_BYTES);
}

TEST_F(SettingsFiles, WriteIntoAMissingFolderFails) {
    const std::string path = file("no such folder/default.cfg");
    EXPECT_EQ(settings_file_write(path.c_str(), every_field_set()), 0);
}

// ---- Joystick slots -----------------------------------------------------

TEST_F(SettingsFiles, JoystickSlotStaysOnlyWhenThatJoystickIsOpen) {
    // Slot 4 needs bit 3, so it is kept with mask 0x8 and dropped with 0x7. Slots 0, 5 and
    // 0xDEADBEEF have no joystick in the mask. They need a range check before any shift by slot -
    // 1, since a negative or oversized shift count is undefined.
    const struct {
        uint32_t stored;
        uint32_t open;  // bit k - 1: joystick k
        uint32_t kept;
    } cases[] = {
        {1, 0x1, 1}, {2, 0x1, PLAYER_NO_JOYSTICK}, {4, 0x8, 4}, {4, 0x7, PLAYER_NO_JOYSTICK},
        {5, 0xF, PLAYER_NO_JOYSTICK}, {0xDEADBEEF, 0xF, PLAYER_NO_JOYSTICK},
        {0, 0xF, PLAYER_NO_JOYSTICK},
    };
    const std::string path = file("joy.cfg");
    for (const auto& c : cases) {
        Settings s = every_field_set();
        s.players[0].joystick = c.stored;
        s.players[1].joystick = c.stored;
        write_file(path, encoded(s));
        Settings loaded{};
        ASSERT_EQ(settings_file_read(path.c_str(), &loaded, c.open), 1);
        EXPECT_EQ(loaded.players[0].joystick, c.kept) << c.stored << " " << c.open;
        EXPECT_EQ(loaded.players[1].joystick, c.kept);
        EXPECT_EQ(loaded.players[1].use_joystick, 1);  // the player still asks for one
    }
}

// ---- Files from outside -------------------------------------------------

TEST_F(SettingsFiles, MissingFileLeavesTheRecord) {
    Settings target = every_field_set();
    EXPECT_EQ(settings_file_read(file("absent.cfg").c_str(), &target, 0xF), 0);
    EXPECT_TRUE(same(target, every_field_set()));
}

TEST_F(SettingsFiles, FilesOfAnotherShapeAreRefused) {
    const Bytes good = encoded(every_field_set());
    Bytes longer = good;
    longer.push_back(0);
    // The sizes one byte either side of the right one pin the check to an exact match, not a
    // minimum or a maximum.
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"one byte long", longer},
        {"four kilobytes", Bytes(4096, 0x11)},
    };
    const std::string path = file("bad.cfg");
    for (const auto& [name, bytes] : cases) {
        write_file(path, bytes);
        Settings target{};
        settings_defaults();
        // The target starts as a copy of the global record, which then serves as the reference for
        // what a refused read must leave untouched.
        target = settings;
        EXPECT_EQ(settings_file_read(path.c_str(), &target, 0xF), 0) << name;
        EXPECT_TRUE(same(target, settings)) << name;
    }
}

TEST_F(SettingsFiles, DirectoriesAndFifosAreRefused) {
    const std::string folder = file("folder.cfg");
    fs::create_directory(folder);
    const std::string fifo = file("fifo.cfg");
    // Nothing ever writes to this fifo, so a plain blocking open for reading would hang the test
    // instead of failing it. Mode 0600 lets the owner read it, so the refusal has to come from the
    // file type.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {folder, fifo}) {
        Settings target = every_field_set();
        EXPECT_EQ(settings_file_read(path.c_str(), &target, 0xF), 0) << path;
        EXPECT_TRUE(same(target, every_field_set()));
    }
}

// One field of a good file replaced by a value the system never writes; the
// loaded record brings it back into range.
struct FieldCase {
    const char* name;
    size_t offset;
    uint32_t stored;
    // The test goes through this pointer without a check, so each row of field_cases must name a
    // member.
    int32_t Settings::*field;  // null for the speed and the marquee
    int32_t loaded;
};

// A sample rate or CPU clock out of range falls back to its default, as 48001 does to 22050 and
// 1000 to 144. Flags become 1 instead: PAL stored as -1 loads as 1, although its default is 0. The
// rows marked kept guard against a check that is too strict.
const FieldCase field_cases[] = {
    {"sample rate 0", 0, 0, &Settings::sound_rate, 22050},
    {"sample rate above 48000", 0, 48001, &Settings::sound_rate, 22050},
    {"sample rate below 8000", 0, 7999, &Settings::sound_rate, 22050},
    {"sample rate 8000 kept", 0, 8000, &Settings::sound_rate, 8000},
    {"sample rate negative", 0, 0xFFFFFFFF, &Settings::sound_rate, 22050},
    {"region flag 7", 4, 7, &Settings::export_region, 1},
    {"PAL flag -1", 8, 0xFFFFFFFF, &Settings::pal, 1},
    {"FM chip 3", 12, 3, &Settings::fm_chip, 0},
    {"FM chip negative", 12, 0x80000000, &Settings::fm_chip, 0},
    {"Codemasters flag 2", 16, 2, &Settings::codemasters, 1},
    {"CPU clock 0", 20, 0, &Settings::cpu_mhz, 144},
    {"CPU clock 1000", 20, 1000, &Settings::cpu_mhz, 144},
    {"CPU clock 190 (off the list, inside its range) kept", 20, 190, &Settings::cpu_mhz, 190},
    {"screen mode 9", 24, 9, &Settings::fullscreen, 1},
    {"player count 0", 284, 0, &Settings::player_count, 1},
    {"player count 3", 284, 3, &Settings::player_count, 1},
    {"Game Gear size 5", 292, 5, &Settings::gg_size_orig, 1},
    {"sprite limit flag -3", 296, 0xFFFFFFFD, &Settings::no_sprite_limit, 1},
    {"Game Gear expand 2", 300, 2, &Settings::gg_expand, 1},
};

// Joins the temporary folder of SettingsFiles to gtest's parameter support, so the test below runs
// once per row, each time with a new fixture.
class SettingsFields : public SettingsFiles, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(SettingsFields, OutOfRangeFieldsComeBackInRange) {
    const FieldCase& c = GetParam();
    Bytes bytes = encoded(every_field_set());
    // Only this word of a good image changes, so the read must accept the file and repair the
    // field, not refuse the whole.
    put_word(bytes, c.offset, c.stored);
    const std::string path = file("field.cfg");
    write_file(path, bytes);
    Settings loaded{};
    ASSERT_EQ(settings_file_read(path.c_str(), &loaded, 0xF), 1);
    // The dot binds tighter than .*, so this reads c.field first and then applies it to loaded.
    EXPECT_EQ(loaded.*c.field, c.loaded);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFields, ::testing::ValuesIn(field_cases),
                         CaseNamedByField());

TEST(Settings, SpeedComesBackInRange) {
    // Finite speeds are clamped to 0.1 to 2.0, so -1 gives 0.1 and 50 gives 2.0. NaN and both
    // infinities give 1.0 instead, so they must be caught before the clamp: NaN fails every
    // ordered comparison, and infinity would end at 2.0.
    const struct {
        float stored, loaded;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {-std::numeric_limits<float>::infinity(), 1.0f},
        {0.0f, 0.1f},
        {-1.0f, 0.1f},
        {50.0f, 2.0f},
        {0.1f, 0.1f},
        {2.0f, 2.0f},
        {float(0.1 + 0.1 + 0.1), float(0.1 + 0.1 + 0.1)},  // what the menu's steps give
        {float(1.9000000953674316 + 0.1), float(1.9000000953674316 + 0.1)},
    };
    for (const auto& c : cases) {
        Settings s = every_field_set();
        s.z80_speed = c.stored;
        Settings loaded{};
        ASSERT_EQ(settings_decode(encoded(s).data(), SETTINGS_FILE_BYTES, &loaded), 1);
        // The comparison is exact, so speeds in range may not be rounded to tenths. In the last
        // case the sum is about 2.0000000954, which becomes 2.0f as a float and so stays within
        // the upper limit.
        EXPECT_EQ(loaded.z80_speed, c.loaded) << c.stored;
    }
}

TEST(Settings, MarqueePathIsAlwaysTerminated) {
    Settings s = every_field_set();
    // Fills the field to its last byte, so the image holds no terminator. Decoding must give up
    // the last character for one, hence the expected length of one less than the field.
    std::memset(s.marquee_path, 'm', sizeof s.marquee_path);
    Settings loaded{};
    ASSERT_EQ(settings_decode(encoded(s).data(), SETTINGS_FILE_BYTES, &loaded), 1);
    EXPECT_EQ(std::strlen(loaded.marquee_path), sizeof loaded.marquee_path - 1);
}

TEST(Settings, GameFileNameFitsOrIsRefused) {
    char name[32];
    EXPECT_EQ(settings_game_file_name(name, sizeof name, "Some Game (E)"), 1);
    EXPECT_STREQ(name, "data/Some Game (E).cfg");
    EXPECT_EQ(settings_game_file_name(name, sizeof name, "a name that will not fit here"), 0);
    // "data/", ".cfg" and the terminator take 10 of the 32 bytes, which leaves 22 for the name. 22
    // characters fill the buffer exactly and 23 are refused, not cut short.
    EXPECT_EQ(settings_game_file_name(name, sizeof name, std::string(22, 'x').c_str()), 1);
    EXPECT_EQ(settings_game_file_name(name, sizeof name, std::string(23, 'x').c_str()), 0);
}

}  // namespace
