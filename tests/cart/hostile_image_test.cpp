// Files that are not good images: wrong kinds of file, truncated or lying zip
// archives. Each load fails, and after it the previous image is gone and
// nothing else has changed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "machine/machine.h"
#include "machine/mem.h"
#include "machine/rom.h"
#include "tests/cart/cart_files.h"

namespace {

class HostileImageTest : public ::testing::Test {
protected:
    // A good Game Gear image loaded first, so that a failure has something to keep.
    void SetUp() override {
        std::string path = dir_.write("Good Game.gg", patterned_image(65536));
        ASSERT_EQ(rom_load(path.c_str()), 1);
        crc_ = cart.crc;
    }

    // The image fields must be cleared while name, console, CRC and path still describe Good Game.
    // No check depends on an image being loaded beforehand, so one test can call this repeatedly.
    void expect_failed_load(const std::string& path) {
        EXPECT_EQ(rom_load(path.c_str()), 0) << path;
        EXPECT_EQ(cart.rom, nullptr);
        EXPECT_EQ(cart.rom_size, 0u);
        EXPECT_EQ(cart.page_count, 0);
        EXPECT_STREQ(cart_name, "Good Game");
        EXPECT_EQ(machine.console, CONSOLE_GG);
        EXPECT_EQ(cart.crc, crc_);
        EXPECT_TRUE(std::strstr(rom_path_copy, "Good Game.gg") != nullptr);
    }

    ScratchDir dir_;
    uint32_t crc_ = 0;
};

TEST_F(HostileImageTest, FilesThatAreNotImages) {
    // Opening a FIFO for reading normally blocks until a writer appears, so a loader that did this
    // would hang the test.
    std::string fifo = dir_.path("pipe.sms");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(dir_.path("folder.sms"));
    for (const std::string& path : {fifo, dir_.path("folder.sms"), dir_.path("missing.sms"),
                                    dir_.write("empty.sms", {}), dir_.write("short.sms", patterned_image(100))}) {
        expect_failed_load(path);
        // Only short.sms has bytes to sum: it is refused as an image, yet its CRC must still be
        // the real one. The others must give 0.
        EXPECT_EQ(file_crc32(path.c_str()), path.find("short") != std::string::npos ? crc_of(patterned_image(100)) : 0u)
            << path;
        EXPECT_EQ(rom_file_is_zip(path.c_str()), 0) << path;
    }
}

TEST_F(HostileImageTest, PathLongerThanTheLoaderKeeps) {
    // The path is ROM_PATH_COPY_BYTES + 15 characters long with its slash and extension; the
    // failed load must leave the kept path alone.
    std::string path = "/" + std::string(ROM_PATH_COPY_BYTES + 10, 'a') + ".sms";
    expect_failed_load(path);
}

TEST_F(HostileImageTest, TruncatedArchive) {
    std::string zip = dir_.write_zip("cut.zip", {{"game.sms", patterned_image(65536)}});
    // A zip's directory sits at its end, so halving the file removes the part that locates the
    // members.
    std::filesystem::resize_file(zip, std::filesystem::file_size(zip) / 2);
    expect_failed_load(zip);
    EXPECT_EQ(file_crc32(zip.c_str()), 0u);
}

TEST_F(HostileImageTest, ArchiveMembersThatLie) {
    std::vector<uint8_t> image = patterned_image(32768);
    struct Case {
        const char* name;
        ScratchDir::ZipMember member;
    };
    // The first three members are stored raw with one false field each: a CRC with its lowest bit
    // flipped, a size one above the limit, and 32868 bytes declared for 32768 present. The last
    // two are described truthfully but hold only 0 and 1000 bytes.
    const Case cases[] = {
        {"wrong_crc", {"game.sms", image, true, crc_of(image) ^ 1, uint32_t(image.size())}},
        {"larger_than_an_image", {"game.sms", image, true, crc_of(image), ROM_MAX_FILE_BYTES + 1}},
        {"declared_larger_than_its_data", {"game.sms", image, true, crc_of(image), uint32_t(image.size()) + 100}},
        {"empty_member", {"game.sms", {}, false, 0, 0}},
        {"member_under_16k", {"game.sms", patterned_image(1000), false, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_failed_load(dir_.write_zip(std::string(c.name) + ".zip", {c.member}));
    }
    // An archive without entries opens properly but offers nothing to load.
    expect_failed_load(dir_.write_zip("no_member.zip", {}));
}

TEST_F(HostileImageTest, LongMemberNameIsCutToTheReadersBuffer) {
    // The member name is 303 characters long. This load must succeed, with the kept path filling
    // its buffer up to the terminator.
    std::string name = std::string(300, 'n') + ".gg";
    std::string zip = dir_.write_zip("long.zip", {{name, patterned_image(32768)}});
    ASSERT_EQ(rom_load(zip.c_str()), 1);
    EXPECT_EQ(std::strlen(rom_path_copy), size_t(ROM_ZIP_NAME_BYTES - 1));
    EXPECT_LT(std::strlen(cart_name), size_t(CART_NAME_BYTES));
}

}  // namespace
