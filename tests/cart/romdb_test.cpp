// The generated title database: lookups, and the facts the loader and the
// front end rely on (every listed CRC present once, usable titles).
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "machine/quirk.h"
#include "machine/romdb.h"
#include "machine/video.h"

namespace {

TEST(RomDb, LookupsAndOutOfRangeIndexes) {
    EXPECT_EQ(romdb_find(0x01234567), -1);
    int index = romdb_find(0x679e1676);
    ASSERT_GE(index, 0);
    EXPECT_STREQ(romdb_title(index), "Wonder Boy III - The Dragons Trap (USA, Europe)");
    EXPECT_EQ(romdb_fm(index), 1);
    EXPECT_EQ(romdb_sms_mode(index), 0);
    // A failed romdb_find gives -1, so its result can go straight to these lookups: they answer an
    // empty title or 0 for an index outside the table. rom_db_count is the first index past the
    // end.
    for (int bad : {-1, rom_db_count, 1 << 30}) {
        EXPECT_STREQ(romdb_title(bad), "");
        EXPECT_EQ(romdb_fm(bad), 0);
        EXPECT_EQ(romdb_sms_mode(bad), 0);
    }
}

TEST(RomDb, NoCrcTwiceAndTitlesServeAsFileStems) {
    std::set<uint32_t> seen;
    for (int i = 0; i < rom_db_count; i++) {
        EXPECT_TRUE(seen.insert(rom_db[i].crc).second) << std::hex << rom_db[i].crc;
        const char* title = rom_db[i].title;
        ASSERT_NE(title, nullptr);
        size_t length = std::strlen(title);
        EXPECT_LE(length, 69u) << title;
        // strspn counts the leading characters found in the set, so it equals the length when no
        // other character occurs; a path separator is not in the set.
        EXPECT_EQ(std::strspn(title, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !(),-."),
                  length)
            << title;
        EXPECT_TRUE(rom_db[i].fm == 0 || rom_db[i].fm == 1);
    }
    // Keeps the loop above from passing on an empty or cut table.
    EXPECT_GT(rom_db_count, 1900);
}

TEST(RomDb, MasterSystemModeFlagsExactlyTheListedImages) {
    int flagged = 0;
    for (int i = 0; i < rom_db_count; i++) flagged += rom_db[i].sms_mode;
    EXPECT_EQ(flagged, 43);
    for (uint32_t crc : {0x6f8e46cfu, 0xaa140c9cu, 0x76c5bdfbu, 0xb1b230dfu}) {
        EXPECT_EQ(romdb_sms_mode(romdb_find(crc)), 1) << std::hex << crc;
    }
}

TEST(RomDb, EveryCrcOfTheMachinesListsIsKnown) {
    // The loop ends at the first null title, so a row without a title needs an empty string there,
    // or the rows after it go unchecked.
    for (const RomQuirk* quirk = rom_quirk_table; quirk->title; quirk++)
        EXPECT_GE(romdb_find(quirk->crc), 0) << std::hex << quirk->crc;
    for (uint32_t crc : tall_screen_crcs) EXPECT_GE(romdb_find(crc), 0) << std::hex << crc;
    EXPECT_GE(romdb_find(tall_gg_crc), 0);
}

}  // namespace
