// Loading good images: sizes and the header rule, CRCs, names, the console
// from the extension, zip members, and the corrections keyed by the CRC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/settings.h"
#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/rom.h"
#include "tests/cart/cart_files.h"
#include "tests/tools/headless_machine.h"

namespace {

// These two globals outlive a test, so each test starts them from known values. fm_chip starts at
// FM_CORE_A because a load may overwrite it: FM_OFF afterwards shows that the load switched it,
// FM_CORE_A that it left it alone.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.fm_chip = FM_CORE_A;
        headless_osd_message = 0;
    }
    // Holds the files a test writes; one per test, so cases can reuse a name such as game.sms.
    ScratchDir dir_;
};

// pages counts whole 16 KB pages after any header is dropped. For a refused size, pages and header
// are not looked at, since the test returns before it reads them.
struct SizeCase {
    const char* name;
    size_t file_size;
    int loaded;
    int pages;
    bool header;  // the first 512 bytes are dropped
};

class SizeTest : public LoaderTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeTest, HeaderRuleAndPageCount) {
    const SizeCase& c = GetParam();
    std::vector<uint8_t> file = patterned_image(c.file_size);
    std::string path = dir_.write("game.sms", file);
    // An ASSERT, because after an unexpected failure the checks below would compare through a null
    // cart.rom.
    ASSERT_EQ(rom_load(path.c_str()), c.loaded);
    if (!c.loaded) {
        EXPECT_EQ(cart.rom, nullptr);
        return;
    }
    size_t skip = c.header ? 512 : 0;
    EXPECT_EQ(cart.rom_size, c.file_size - skip);
    // A partial page is not counted, but its bytes stay in rom_size: 20480 bytes give one page and
    // a rom_size of 20480.
    EXPECT_EQ(cart.page_count, c.pages);
    EXPECT_EQ(0, std::memcmp(cart.rom, file.data() + skip, cart.rom_size));
    EXPECT_EQ(cart.crc, crc_of(file, skip));
    EXPECT_EQ(file_crc32(path.c_str()), crc_of(file));  // the browser's CRC covers the header
}

// The header shows in bit 9 of the file size. 262656 has it set, and 262656 - 512 is 16 pages of
// 16384; 0x3E00 has it too, but leaves 15360 bytes, less than one page, and is refused. 0x3FFDFF
// has it clear and stays whole, with 255 full pages and a partial one. The upper limit applies
// after the header is gone: 0x400200 leaves exactly 0x400000, which is refused.
INSTANTIATE_TEST_SUITE_P(
    Images, SizeTest,
    ::testing::Values(SizeCase{"smallest", 16384, 1, 1, false},
                      SizeCase{"one_byte_short", 16383, 0, 0, false},
                      SizeCase{"under_32k", 20480, 1, 1, false},
                      SizeCase{"headered_256k", 262656, 1, 16, true},
                      SizeCase{"bit_9_without_a_header", 0x4200, 1, 1, true},
                      SizeCase{"bit_9_under_16k", 0x3E00, 0, 0, true},
                      SizeCase{"largest", 0x3FFDFF, 1, 255, false},
                      SizeCase{"four_megabytes", 0x400000, 0, 0, false},
                      SizeCase{"four_megabytes_after_header", 0x400200, 0, 0, true},
                      SizeCase{"headered_255_pages", 0x3FC200, 1, 255, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConsoleCase {
    const char* name;
    const char* file;    // plain file, or the zip's name when member is set
    const char* member;
    int console;
};

class ConsoleTest : public LoaderTest, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(ConsoleTest, FromTheLoadedName) {
    const ConsoleCase& c = GetParam();
    std::vector<uint8_t> image = patterned_image(32768);
    std::string path;
    // For a zip, c.file names the archive, and the member's name is what the loader must go by.
    if (c.member) {
        ScratchDir::ZipMember member;
        member.name = c.member;
        member.data = image;
        path = dir_.write_zip(c.file, {member});
    } else {
        path = dir_.write(c.file, image);
    }
    ASSERT_EQ(rom_load(path.c_str()), 1);
    EXPECT_EQ(machine.console, c.console);
    // A zip leaves the member's name here, a plain file the whole path it was loaded from.
    EXPECT_STREQ(rom_path_copy, c.member ? c.member : path.c_str());
}

// The extension is compared without regard to case and must match whole, so ggx does not count,
// nor does a .gg in a folder's name. With a zip the member decides: games.gg holding inner.sms is
// a CONSOLE_SMS game.
INSTANTIATE_TEST_SUITE_P(
    Names, ConsoleTest,
    ::testing::Values(ConsoleCase{"upper_gg", "a.GG", nullptr, CONSOLE_GG},
                      ConsoleCase{"mixed_gg", "a.Gg", nullptr, CONSOLE_GG},
                      ConsoleCase{"lower_gg", "a.gg", nullptr, CONSOLE_GG},
                      ConsoleCase{"sms", "a.sms", nullptr, CONSOLE_SMS},
                      ConsoleCase{"no_extension", "game", nullptr, CONSOLE_SMS},
                      ConsoleCase{"gg_only_in_the_folder", "set.gg/game", nullptr, CONSOLE_SMS},
                      ConsoleCase{"ggx", "a.ggx", nullptr, CONSOLE_SMS},
                      ConsoleCase{"zip_member_gg", "games.zip", "inner.gg", CONSOLE_GG},
                      ConsoleCase{"zip_named_gg_member_sms", "games.gg", "inner.sms", CONSOLE_SMS}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, UnknownImageIsNamedAfterItsFile) {
    std::string path = dir_.write("roms/sub/My Game.v2.sms", patterned_image(32768));
    ASSERT_EQ(rom_load(path.c_str()), 1);
    EXPECT_STREQ(cart_name, "My Game.v2");
    EXPECT_EQ(settings.fm_chip, FM_CORE_A);  // the player's choice stays
    EXPECT_EQ(cart.mapper, MAPPER_SEGA);
    EXPECT_EQ(machine.display, DISPLAY_NTSC);
    EXPECT_EQ(machine.territory, TERRITORY_EXPORT);
    EXPECT_EQ(machine.device[0], 1);
    EXPECT_EQ(machine.device[1], 1);
}

TEST_F(LoaderTest, ZipMemberIsLoadedUnderItsOwnName) {
    std::vector<uint8_t> image = patterned_image(49152 + 512);
    // Both members hold the same bytes, so the name is what shows that the first was taken.
    std::string path = dir_.write_zip("pack.zip", {{"dir/Inner Game.sms", image}, {"second.gg", image}});
    EXPECT_EQ(rom_file_is_zip(path.c_str()), 1);
    ASSERT_EQ(rom_load(path.c_str()), 1);
    EXPECT_STREQ(cart_name, "Inner Game");
    EXPECT_EQ(cart.rom_size, 49152u);  // the header rule applies to members too
    EXPECT_EQ(cart.crc, crc_of(image, 512));
    EXPECT_EQ(file_crc32(path.c_str()), crc_of(image));  // the member's stored CRC
}

// message is what headless_osd_message must hold after the load, where 0 means it still has the
// value from SetUp.
struct KnownCase {
    const char* name;
    uint32_t crc;
    const char* file;
    const char* cart_name;  // nullptr: the file's stem
    int console, mapper, display, territory, fm_chip, message;
};

class KnownImageTest : public LoaderTest, public ::testing::WithParamInterface<KnownCase> {};

TEST_P(KnownImageTest, TakesTheCorrectionsOfItsCrc) {
    const KnownCase& c = GetParam();
    // 65536 has bit 9 clear, so no header is dropped and the CRC of the file is also the CRC of
    // the cartridge.
    std::string path = dir_.write(c.file, forged_image(65536, c.crc));
    ASSERT_EQ(rom_load(path.c_str()), 1);
    EXPECT_EQ(cart.crc, c.crc);
    EXPECT_STREQ(cart_name, c.cart_name ? c.cart_name : "stem");
    EXPECT_EQ(machine.console, c.console);
    EXPECT_EQ(cart.mapper, c.mapper);
    EXPECT_EQ(machine.display, c.display);
    EXPECT_EQ(machine.territory, c.territory);
    EXPECT_EQ(settings.fm_chip, c.fm_chip);
    EXPECT_EQ(headless_osd_message, c.message);
}

// A listed image can override its extension: 0x9942b69b comes as stem.gg, yet ends as CONSOLE_SMS
// with message 6. The FM choice survives for 0x679e1676 and for 0x01234567, which is not in the
// title database; the other rows end with FM_OFF.
INSTANTIATE_TEST_SUITE_P(
    Crcs, KnownImageTest,
    ::testing::Values(
        KnownCase{"korean_mapper", 0x929222c4, "stem.sms", "Jang Pung II (Korea) (En) (Unl)", CONSOLE_SMS,
                  MAPPER_KOREAN, 0, 0, FM_OFF, 0},
        KnownCase{"codemasters_ntsc", 0x72981057, "stem.gg", "CJ Elephant Fugitive (USA, Europe)", CONSOLE_GG,
                  MAPPER_CODEMASTERS, 0, 1, FM_OFF, 0},
        KnownCase{"codemasters_pal", 0x8813514b, "stem.sms",
                  "Excellent Dizzy Collection, The (Europe) (En,Fr,De,Es,It) (Proto)", CONSOLE_SMS,
                  MAPPER_CODEMASTERS, 1, 1, FM_OFF, 0},
        // Added for the quirk table: no title, so the file names it.
        KnownCase{"quirk_row_without_title", 0xd8eeed93, "stem.sms", nullptr, CONSOLE_SMS, MAPPER_CODEMASTERS, 1,
                  1, FM_OFF, 0},
        KnownCase{"master_system_mode", 0x9942b69b, "stem.gg", "Mickey Mouse no Castle Illusion (Japan) (En)",
                  CONSOLE_SMS, MAPPER_SEGA, 0, 1, FM_OFF, 6},
        KnownCase{"master_system_mode_without_title", 0x45e5c2f1, "stem.gg", nullptr, CONSOLE_SMS, MAPPER_SEGA, 0,
                  1, FM_OFF, 6},
        KnownCase{"fm_game_keeps_the_choice", 0x679e1676, "stem.sms", "Wonder Boy III - The Dragons Trap (USA, Europe)",
                  CONSOLE_SMS, MAPPER_SEGA, 0, 1, FM_CORE_A, 0},
        KnownCase{"unknown_keeps_the_choice", 0x01234567, "stem.gg", nullptr, CONSOLE_GG, MAPPER_SEGA, 0, 1,
                  FM_CORE_A, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
