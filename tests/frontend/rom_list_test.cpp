// The browser's list of a ROM directory: the scan's order and filter, the
// cache file "roms.crc" field by field and refused whole when any of it is
// bad, the rescan with its titles and progress bar, and deleting a file.
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/artwork.h"
#include "frontend/menu_draw.h"
#include "frontend/rom_list.h"
#include "frontend/run_state.h"
#include "host/host.h"
#include "machine/file_io.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t TITLED_CRC = 0xf0f35c22;  // "20 em 1 (Brazil)" in the title database

// A list entry copied into strings and integers, so that vectors of entries compare by content and
// stay valid after the list is released or rebuilt.
struct Listed {
    std::string display, file;
    int32_t kind;
    uint32_t crc;
    bool operator==(const Listed&) const = default;
};

// Keeps the list's own order, which the tests compare too. A list with count 0 never has its
// entries pointer followed, so a null one gives an empty vector.
std::vector<Listed> listed(const RomList& list) {
    std::vector<Listed> out;
    for (int i = 0; i < list.count; i++) {
        const RomListEntry& e = list.entries[i];
        out.push_back({e.display_name, e.file_name, e.kind, e.crc});
    }
    return out;
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Listed. It makes a failed comparison print names and a hexadecimal CRC instead of raw bytes.
void PrintTo(const Listed& e, std::ostream* os) {
    *os << "{" << e.display << ", " << e.file << ", " << e.kind << ", " << std::hex << e.crc << "}";
}

// Gives every test its own empty "roms" directory below the fixture's dir, and one list that is
// released at the end whatever the test did with it.
class RomListTest : public FrontendTest {
protected:
    // The base runs first because the path is built from its dir. The path also goes into the
    // global rom_dir, since rom_list_rescan and rom_list_delete are given no directory, yet are
    // expected to work on the files in this one.
    void SetUp() override {
        FrontendTest::SetUp();
        roms = dir + "/roms";
        fs::create_directory(roms);
        // Strictly less, so that the terminating NUL fits as well; strcpy itself checks nothing.
        ASSERT_LT(roms.size(), sizeof rom_dir);
        std::strcpy(rom_dir, roms.c_str());
    }
    void TearDown() override {
        // Also runs after tests that leave the list without entries, so rom_list_release has to
        // accept a null entries pointer.
        rom_list_release(&list);
        FrontendTest::TearDown();
    }
    // The content is a single "x" unless given: the scan goes by name and leaves the CRC 0, so
    // these need not be real images. A name with a folder in it needs that folder to exist
    // already.
    void touch(const std::string& name, const std::string& text = "x") {
        write_file(roms + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // rom_list_build with what it said on stderr.
    std::string build() {
        ::testing::internal::CaptureStderr();
        // Several tests build again into a list that is already filled and expect just the new
        // entries, with nothing left of the old ones.
        rom_list_build(roms.c_str(), &list);
        return ::testing::internal::GetCapturedStderr();
    }
    std::string roms;
    // Zeroed, because some tests hand it to the code, or to TearDown, without ever building it.
    RomList list{};
};

TEST_F(RomListTest, ScanListsFoldersFirstThenCartridgesInAlphasortOrder) {
    for (const char* folder : {"beta", "Alpha"}) fs::create_directory(roms + "/" + folder);
    // "x.SMS" is missing from the expected list because the extension is matched by case, while
    // "d.sms.bak" is there because the extension may stand inside the name. A leading dot does not
    // hide a file.
    for (const char* name : {"b.sms", "A.gg", "c.zip", "notes.txt", "x.SMS", "d.sms.bak", ".hidden.sms"}) touch(name);
    // A name field has 80 bytes with its NUL, so 79 characters is the longest name: 75 + 4 fits,
    // while 76 + 4 = 80 does not. Both names made from too_long have 80 characters, hence the 2 in
    // the message.
    const std::string fits(79 - 4, 'z'), too_long(80 - 4, 'y');
    touch(fits + ".sms");
    touch(too_long + ".sms");
    touch(too_long + "y.gg");
    const std::string said = build();
    // Names sort by byte value within folders and within files: "." comes before "A", and capitals
    // before small letters.
    const std::vector<Listed> want = {
        {"..", "..", ROM_ENTRY_PARENT, 0},         {"Alpha", "Alpha", ROM_ENTRY_DIRECTORY, 0},
        {"beta", "beta", ROM_ENTRY_DIRECTORY, 0},  {".hidden.sms", ".hidden.sms", ROM_ENTRY_FILE, 0},
        {"A.gg", "A.gg", ROM_ENTRY_FILE, 0},       {"b.sms", "b.sms", ROM_ENTRY_FILE, 0},
        {"c.zip", "c.zip", ROM_ENTRY_FILE, 0},     {"d.sms.bak", "d.sms.bak", ROM_ENTRY_FILE, 0},
        {fits + ".sms", fits + ".sms", ROM_ENTRY_FILE, 0},
    };
    EXPECT_EQ(listed(list), want);
    EXPECT_NE(said.find("2 name(s) in " + roms + " are longer than 79 characters and are not listed"),
              std::string::npos)
        << said;
    // Looks for the message prefix again, from just after its first occurrence: the two long names
    // have to share one message.
    EXPECT_EQ(said.find("tolvern:", said.find("tolvern:") + 1), std::string::npos) << "said once: " << said;
}

TEST_F(RomListTest, AnEmptyDirectoryListsItsParentOnly) {
    // No output at all: a directory that simply has no "roms.crc" yet is not worth a message.
    EXPECT_EQ(build(), "");
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(listed(list)[0], (Listed{"..", "..", ROM_ENTRY_PARENT, 0}));
}

TEST_F(RomListTest, ADirectoryThatCannotBeReadGivesNoList) {
    ::testing::internal::CaptureStderr();
    // Called directly, as build() always passes the directory that exists.
    rom_list_build((roms + "/missing").c_str(), &list);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.entries, nullptr);
    EXPECT_NE(said.find("cannot read the ROM directory"), std::string::npos) << said;
}

// One entry of "roms.crc" as bytes.
std::vector<uint8_t> entry_bytes(const std::string& display, const std::string& file, uint32_t kind, uint32_t crc) {
    // The layout is 80 bytes of display name, 80 of file name, then kind at 160 and CRC at 164,
    // 168 in all. Starting from zeros pads short names and thereby ends them.
    std::vector<uint8_t> bytes(ROM_LIST_ENTRY_BYTES, 0);
    // At most 80 bytes are copied, so a long name cannot run into the next field. A name of
    // exactly 80 fills its field and leaves no NUL, which the refused caches below make use of.
    std::memcpy(bytes.data(), display.data(), std::min<size_t>(display.size(), 80));
    std::memcpy(bytes.data() + 80, file.data(), std::min<size_t>(file.size(), 80));
    le_put32(bytes.data() + 160, kind);
    le_put32(bytes.data() + 164, crc);
    return bytes;
}

// Joins entries into a cache file. The left side is taken by value, so it can be appended to while
// the caller's bytes stay unchanged.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(RomListTest, CacheEntriesAreLittleEndianFieldByField) {
    RomListEntry entries[2] = {};
    std::strcpy(entries[0].display_name, "..");
    std::strcpy(entries[0].file_name, "..");
    entries[0].kind = ROM_ENTRY_PARENT;
    std::strcpy(entries[1].display_name, "Title");
    std::strcpy(entries[1].file_name, "game.sms");
    entries[1].kind = ROM_ENTRY_FILE;
    entries[1].crc = 0x11223344;
    // Borrows the local array, so it is only read here and never released; the fixture releases
    // the decoded list instead.
    const RomList source{entries, 2};
    std::vector<uint8_t> bytes(2 * ROM_LIST_ENTRY_BYTES);
    rom_list_encode(source, bytes.data());
    // Comparing whole buffers also checks that the unused bytes after each name are zero.
    EXPECT_EQ(bytes, entry_bytes("..", "..", 2, 0) + entry_bytes("Title", "game.sms", 0, 0x11223344));
    // The second entry starts at 168 and its CRC lies 164 bytes further on.
    EXPECT_EQ(bytes[164 + 168], 0x44) << "the CRC's low byte first";

    // Null means success; the decoded list then belongs to the fixture, which releases it.
    ASSERT_EQ(rom_list_decode(bytes.data(), bytes.size(), &list), nullptr);
    EXPECT_EQ(listed(list), listed(source));
}

TEST_F(RomListTest, ACacheIsReadInsteadOfTheDirectory) {
    touch("game.sms");
    // In the cache's own order, not the scan's.
    write_file(roms + "/roms.crc", entry_bytes("Cached Title", "game.sms", 0, 7) + entry_bytes("..", "..", 2, 0));
    EXPECT_EQ(build(), "");
    // CRC 7 comes back as it stands in the cache, and the swapped order still counts as a match:
    // names are compared with the directory, not their positions.
    const std::vector<Listed> want = {{"Cached Title", "game.sms", ROM_ENTRY_FILE, 7}, {"..", "..", ROM_ENTRY_PARENT, 0}};
    EXPECT_EQ(listed(list), want);
}

// A cache that no longer lists the directory's names is not shown as it
// stands: the scan is, with the cached CRC and title of each name still there.
TEST_F(RomListTest, ACacheThatNoLongerMatchesItsDirectoryGivesTheScanWithItsTitles) {
    const std::vector<uint8_t> parent = entry_bytes("..", "..", 2, 0);
    const std::vector<uint8_t> game = entry_bytes("Cached Title", "game.sms", 0, 7);
    const Listed parent_listed{"..", "..", ROM_ENTRY_PARENT, 0}, game_listed{"Cached Title", "game.sms", ROM_ENTRY_FILE, 7};
    // The name listed twice gives three cache entries for a directory that also lists three, so
    // comparing counts would not be enough. In the last case the name matches but the kind does
    // not, and the cached title and CRC are dropped with it.
    const struct {
        const char* name;
        std::vector<const char*> files;
        std::vector<uint8_t> cache;
        std::vector<Listed> want;
    } cases[] = {
        {"an image added", {"game.sms", "new.sms"}, parent + game,
         {parent_listed, game_listed, {"new.sms", "new.sms", ROM_ENTRY_FILE, 0}}},
        {"an image gone", {"game.sms"}, parent + game + entry_bytes("Ghost", "ghost.sms", 0, 9),
         {parent_listed, game_listed}},
        {"a folder gone", {"game.sms"}, parent + entry_bytes("old", "old", 1, 0) + game, {parent_listed, game_listed}},
        {"a name listed twice, another missing", {"game.sms", "b.sms"}, parent + game + game,
         {parent_listed, {"b.sms", "b.sms", ROM_ENTRY_FILE, 0}, game_listed}},
        {"a file that is now a folder", {"game.sms/inner.sms"}, parent + game,
         {parent_listed, {"game.sms", "game.sms", ROM_ENTRY_DIRECTORY, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs exactly its own files, so nothing may be left from the one before, its
        // cache included.
        fs::remove_all(roms);
        fs::create_directory(roms);
        for (const char* name : c.files) {
            // For "game.sms/inner.sms" this makes "game.sms" a folder; for a plain name the parent
            // is the ROM directory, which is already there.
            fs::create_directories(fs::path(roms + "/" + name).parent_path());
            touch(name);
        }
        write_file(roms + "/roms.crc", c.cache);
        const std::string said = build();
        EXPECT_EQ(listed(list), c.want);
        EXPECT_NE(said.find(roms + "/roms.crc does not list the directory as it is now"), std::string::npos) << said;
        EXPECT_EQ(read_file(roms + "/roms.crc"), c.cache) << "the cache is left to the next rescan";
    }
}

TEST_F(RomListTest, FolderPaths) {
    // ".." is resolved on the text: the last component goes, along with repeated slashes, and the
    // root is its own parent. A relative path of one component has nothing to cut, so "roms"
    // becomes "roms/..". Only the name ".." itself counts, not a folder that starts with two dots.
    const struct {
        const char* dir;
        const char* name;
        const char* path;
    } cases[] = {
        {"/a/roms", "sub", "/a/roms/sub"},
        {"/a/roms", "..", "/a"},
        {"/a", "..", "/"},
        {"/", "..", "/"},
        {"/", "sub", "/sub"},
        {"/a//roms//", "..", "/a"},
        {"roms", "..", "roms/.."},
        {"games/roms", "..", "games"},
        {"/a/..b", "..", "/a"},
    };
    for (const auto& c : cases) {
        char out[64];
        ASSERT_EQ(rom_list_folder_path(c.dir, c.name, out, sizeof out), 1) << c.dir << " " << c.name;
        EXPECT_STREQ(out, c.path) << c.dir << " " << c.name;
    }
    char small[8];
    EXPECT_EQ(rom_list_folder_path("/a/roms", "sub", small, sizeof small), 0) << "/a/roms/sub needs 12 bytes";
    // The result "/abcdefgh" needs 10 bytes with its NUL, and the buffer has 8.
    EXPECT_EQ(rom_list_folder_path("/abcdefgh/x", "..", small, sizeof small), 0);
    // "/abcdef" takes exactly 8 bytes with its NUL. The directory passed in is longer than the
    // buffer, so the limit applies to the result and not to the input.
    EXPECT_EQ(rom_list_folder_path("/abcdef/x", "..", small, sizeof small), 1);
    EXPECT_STREQ(small, "/abcdef");
}

TEST_F(RomListTest, HostileCachesAreNotUsedAndTheDirectoryIsScanned) {
    touch("game.sms");
    const std::vector<uint8_t> parent = entry_bytes("..", "..", 2, 0);
    const std::vector<uint8_t> game = entry_bytes("game.sms", "game.sms", 0, 0);
    // The bad entries come after a good parent entry, so these cases show that one bad entry
    // discards the whole file instead of being skipped. A folder entry (kind 1) may not hold a "/"
    // either.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        const char* why;
    } cases[] = {
        {"empty", {}, "it holds no entries"},
        {"one byte short", std::vector<uint8_t>(parent.begin(), parent.end() - 1), "its size is not a whole number of 168-byte"},
        {"one byte over", parent + std::vector<uint8_t>(1, 0), "its size is not a whole number of 168-byte"},
        {"two entries and a half", parent + game + std::vector<uint8_t>(84, 0), "its size is not a whole number of 168-byte"},
        {"display name without its end", parent + entry_bytes(std::string(80, 'A'), "game.sms", 0, 0),
         "a display name without its end"},
        {"file name without its end", parent + entry_bytes("game", std::string(80, 'g'), 0, 0),
         "a file name without its end"},
        {"kind 3", parent + entry_bytes("game", "game.sms", 3, 0), "an entry kind other than 0, 1 and 2"},
        {"kind -1", parent + entry_bytes("game", "game.sms", 0xFFFFFFFF, 0), "an entry kind other than 0, 1 and 2"},
        {"a name up and out", parent + entry_bytes("game", "../outside.sms", 0, 0), "a file name with \"/\""},
        {"an absolute name", parent + entry_bytes("passwd", "/etc/passwd", 0, 0), "a file name with \"/\""},
        {"a name into a folder", parent + entry_bytes("game", "sub/game.sms", 1, 0), "a file name with \"/\""},
        {"the directory itself", parent + entry_bytes(".", ".", 1, 0), "the file name \".\""},
    };
    // The same for every case, because the directory itself never changes; nothing from a refused
    // cache may show up in the list.
    const std::vector<Listed> scanned = {{"..", "..", ROM_ENTRY_PARENT, 0}, {"game.sms", "game.sms", ROM_ENTRY_FILE, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(roms + "/roms.crc", c.file);
        const std::string said = build();
        EXPECT_EQ(listed(list), scanned);
        // The closing bracket is left out of the search, since some of the reasons above are just
        // the start of the message.
        EXPECT_NE(said.find(roms + "/roms.crc is not used (" + std::string(c.why)), std::string::npos) << said;
        EXPECT_NE(said.find("the directory is scanned instead"), std::string::npos) << said;
    }
    // The file of the last case has to go first, or the directory could not take its name.
    fs::remove(roms + "/roms.crc");
    fs::create_directory(roms + "/roms.crc");
    const std::string said = build();
    EXPECT_NE(said.find("is not used (it is not a regular file)"), std::string::npos) << said;
}

TEST_F(RomListTest, RescanFillsCrcsAndTitlesAndWritesTheCache) {
    fs::create_directory(roms + "/sub");
    write_file(roms + "/titled.sms", image_with_crc(TITLED_CRC));
    const std::vector<uint8_t> plain = image_with_crc(0);
    write_file(roms + "/plain.sms", plain);
    build();
    // "..", "sub", "plain.sms" and "titled.sms", in that order, so index 3 is the titled image.
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(list.entries[3].display_name, std::string("titled.sms")) << "no title before a rescan";

    menu_set_palette(menu_palette.data());
    const uint64_t flips = host_lcd_flips();
    rom_list_rescan(&list);
    EXPECT_EQ(host_lcd_flips() - flips, 3u) << "a progress step for every entry after the first";
    // Worked out by zlib from the bytes written, so the expected value does not depend on the code
    // under test.
    const uint32_t plain_crc = static_cast<uint32_t>(crc32(0, plain.data(), static_cast<uInt>(plain.size())));
    // A title replaces the display name but does not move its entry: "20 em 1 (Brazil)" stays
    // last, where "titled.sms" was sorted, though "2" would come before "p".
    const std::vector<Listed> want = {
        {"..", "..", ROM_ENTRY_PARENT, 0},
        {"sub", "sub", ROM_ENTRY_DIRECTORY, 0},
        {"plain.sms", "plain.sms", ROM_ENTRY_FILE, plain_crc},
        {"20 em 1 (Brazil)", "titled.sms", ROM_ENTRY_FILE, TITLED_CRC},
    };
    EXPECT_EQ(listed(list), want);
    ASSERT_TRUE(fs::exists(roms + "/roms.crc"));
    EXPECT_EQ(fs::file_size(roms + "/roms.crc"), 4 * ROM_LIST_ENTRY_BYTES);
    // The temporary name must be gone once the cache stands under its final name.
    EXPECT_FALSE(fs::exists(roms + "/roms.crc.tmp"));

    // A plain scan would give CRC 0 and file names for titles, so equal entries after this second
    // build can only come from the cache.
    rom_list_release(&list);
    EXPECT_EQ(build(), "");
    EXPECT_EQ(listed(list), want) << "read back from the cache";
}

TEST_F(RomListTest, RescanOfOneEntryShowsTheFullBar) {
    build();
    ASSERT_EQ(list.count, 1);
    menu_set_palette(menu_palette.data());
    const uint64_t flips = host_lcd_flips();
    rom_list_rescan(&list);
    // The single entry is the first one and yet gets a step, unlike the first of a longer list;
    // without it no bar would be seen at all.
    EXPECT_EQ(host_lcd_flips() - flips, 1u);
    const std::vector<uint32_t> lcd = host_lcd();
    const uint32_t fill = 0xFFDC00;  // the progress colour
    // Pixels are indexed as row x 320 + column. The bar on row 228 fills columns 46 to 273, which
    // is 228 columns.
    EXPECT_EQ(lcd[228 * 320 + 46], fill);
    EXPECT_EQ(lcd[228 * 320 + 273], fill);
    EXPECT_NE(lcd[228 * 320 + 274], fill) << "the fill ends at column 274";
    EXPECT_EQ(fs::file_size(roms + "/roms.crc"), ROM_LIST_ENTRY_BYTES);
}

TEST_F(RomListTest, ProgressBarEnds) {
    // The end is 46 + 228 x i / (count - 1), cut to a whole column: 1 of 3 gives 46 + 114 = 160,
    // and 1 of 5 gives 46 + 57 = 103. With a count of 1 or 0 that division has no use, and the bar
    // is full.
    const struct {
        int i, count, end;
    } cases[] = {
        {1, 2, 274}, {1, 3, 160}, {2, 3, 274}, {1, 5, 103}, {4, 5, 274}, {0, 1, 274}, {0, 0, 274},
        // The start column joins the float sum before it is cut: i x step
        // alone falls just short of a whole column for these.
        {21, 22, 274}, {23, 24, 274}, {21, 43, 160}, {42, 43, 274}, {21, 85, 103},
    };
    for (const auto& c : cases) EXPECT_EQ(rom_rescan_bar_end(c.i, c.count), c.end) << c.i << " of " << c.count;
}

TEST_F(RomListTest, RescanOfAnEmptyListDoesNothing) {
    touch("game.sms");
    // The list was never built, so the image in the directory does not matter: a rescan works on
    // the list's entries and does not read the directory for names. It writes no cache either, as
    // one without entries would be refused.
    rom_list_rescan(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_FALSE(fs::exists(roms + "/roms.crc"));
}

TEST_F(RomListTest, ACacheThatCannotBeWrittenLeavesTheOldOne) {
    build();
    // Differs from the list in memory, which holds just the parent, so that a partial or completed
    // write would show.
    const std::vector<uint8_t> old = entry_bytes("..", "..", 2, 0) + entry_bytes("old", "old.sms", 0, 1);
    write_file(roms + "/roms.crc", old);
    // A directory cannot be opened as a file for writing, whatever rights the user running the
    // test has.
    fs::create_directory(roms + "/roms.crc.tmp");  // the temporary name is taken
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rom_list_cache_write(roms.c_str(), list), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the ROM list cannot be written to " + roms + "/roms.crc"), std::string::npos) << said;
    EXPECT_EQ(read_file(roms + "/roms.crc"), old);
}

TEST_F(RomListTest, DeleteRemovesTheFileAndItsEntry) {
    fs::create_directory(roms + "/empty");
    fs::create_directory(roms + "/full");
    touch("full/inside.sms");
    for (const char* name : {"a.sms", "b.sms", "c.sms"}) touch(name);
    build();
    // .., empty, full, a.sms, b.sms, c.sms
    ASSERT_EQ(list.count, 6);
    // Index 4 is "b.sms"; "c.sms" moves down from 5 to 4.
    rom_list_delete(4, &list);
    EXPECT_FALSE(fs::exists(roms + "/b.sms"));
    ASSERT_EQ(list.count, 5);
    EXPECT_STREQ(list.entries[4].file_name, "c.sms");
    // Reads one past the new count on purpose: the array keeps its size, and the slot that became
    // free must not hold a stale name.
    EXPECT_STREQ(list.entries[5].file_name, "") << "the last entry is zeroed";

    // What remains is "..", "full", "a.sms" and "c.sms", the positions that the indices below
    // refer to.
    rom_list_delete(1, &list);
    EXPECT_FALSE(fs::exists(roms + "/empty")) << "an empty folder is removed";
    EXPECT_EQ(list.count, 4);

    // Index 4 equals the count, so it is the first one out of range. The full folder passes the
    // range check and fails in the removal itself, which is why it has a message.
    const struct {
        const char* name;
        int index;
        const char* said;
    } kept[] = {
        {"the parent", 0, ""},
        {"a folder that is not empty", 1, "cannot delete " },
        {"past the end", 4, ""},
        {"before the start", -1, ""},
    };
    for (const auto& c : kept) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        rom_list_delete(c.index, &list);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(list.count, 4);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    EXPECT_TRUE(fs::exists(roms + "/full/inside.sms"));

    fs::remove(roms + "/a.sms");  // gone behind the list's back: remove fails
    ::testing::internal::CaptureStderr();
    rom_list_delete(2, &list);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot delete " + roms + "/a.sms"), std::string::npos) << said;
    EXPECT_EQ(list.count, 4) << "the entry stays with the file it names";
    EXPECT_STREQ(list.entries[2].file_name, "a.sms");

    RomList empty{};
    // Index 0 is already out of range here, and with null entries the check has to come before any
    // access.
    rom_list_delete(0, &empty);
    EXPECT_EQ(empty.count, 0);
}

// The cache loses the deleted name's entry, byte for byte as the others
// stand, so that it does not come back when the directory is read again.
TEST_F(RomListTest, DeleteTakesTheEntryOutOfTheCache) {
    for (const char* name : {"a.sms", "b.sms"}) touch(name);
    const std::vector<uint8_t> parent = entry_bytes("..", "..", 2, 0);
    const std::vector<uint8_t> a = entry_bytes("Title A", "a.sms", 0, 1), b = entry_bytes("Title B", "b.sms", 0, 2);
    write_file(roms + "/roms.crc", parent + a + b);
    EXPECT_EQ(build(), "");
    // The list follows the cache's order, so index 1 is "a.sms".
    rom_list_delete(1, &list);
    EXPECT_FALSE(fs::exists(roms + "/a.sms"));
    EXPECT_EQ(read_file(roms + "/roms.crc"), parent + b);
    EXPECT_FALSE(fs::exists(roms + "/roms.crc.tmp"));
    rom_list_release(&list);
    EXPECT_EQ(build(), "") << "the cache lists the directory again";
    // Title and CRC 2 survive, which shows that the entry was cut out of the cache and the file
    // not simply dropped for a new scan.
    const std::vector<Listed> want = {{"..", "..", ROM_ENTRY_PARENT, 0}, {"Title B", "b.sms", ROM_ENTRY_FILE, 2}};
    EXPECT_EQ(listed(list), want);

    // A cache that does not hold the name, or is refused, stays as it is.
    touch("c.sms");
    // 100 bytes is not a multiple of 168, so the size alone gets this one refused.
    const std::vector<uint8_t> refused(100, 0);
    for (const std::vector<uint8_t>& cache : {parent + b, refused}) {
        write_file(roms + "/roms.crc", cache);
        build();
        // "..", "b.sms" and "c.sms": neither cache matches the directory, so both rounds list what
        // the scan finds.
        ASSERT_EQ(list.count, 3);
        rom_list_delete(2, &list);
        EXPECT_EQ(read_file(roms + "/roms.crc"), cache);
        // Puts back the file just deleted, so that the next round starts with the same three
        // entries.
        touch("c.sms");
    }
}

}  // namespace
