// The memory map of each mapper, driven through the CPU's write hook and read
// back through the CPU's page table.
#include "tests/common/case_name.h"
#include "tests/machine/machine_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What one 1 KB page of the CPU map shows, by the memory it points at.
std::string read_view(int page) {
    // The page is named by where its pointer lands, not by reading the bank registers, so a
    // register that holds the right value over a stale map still fails the test.
    const uint8_t* p = z80_read_pages[page];
    auto within = [p](const uint8_t* base, size_t size) { return p >= base && p < base + size; };
    // The pull-up page is compared by its start address, so a page counts as open only when its
    // table entry points exactly there.
    if (p == unmapped_read_page) return "open";
    // The range is half open and the division drops the offset inside a kilobyte: a pointer at
    // save_ram + 8192 becomes "sram 8".
    if (within(cart.save_ram, sizeof cart.save_ram))
        return "sram " + std::to_string((p - cart.save_ram) / MEM_PAGE_BYTES);
    if (within(machine.work_ram, sizeof machine.work_ram))
        return "wram " + std::to_string((p - machine.work_ram) / MEM_PAGE_BYTES);
    // The number comes from the first two bytes at the pointer. Image offset 0x4000 holds 16 plus
    // the tag, so it reads as "rom 16"; a pointer into the middle of a kilobyte gives the same
    // name, since the whole kilobyte repeats one pair.
    if (within(cart.rom, cart.rom_size)) {
        // The image names itself: the bytes must agree with the pointer.
        int named = (p[0] | p[1] << 8) - FAKE_IMAGE_TAG;
        return "rom " + std::to_string(named);
    }
    // No expected view has this name, so a stray pointer shows up as a plain mismatch.
    return "elsewhere";
}

// A RAM page must be written where it is read, and a page that takes no stores must point at the
// shared scratch page. "other" means that loads and stores of one page reach different memory; no
// case expects that.
std::string write_view(int page) {
    uint8_t* p = z80_write_pages[page];
    if (p == unmapped_write_page) return "void";
    return p == z80_read_pages[page] ? "same" : "other";
}

// A window of pages and what each shows: ROM bank k (its 1 KB pieces in
// order), linear image kilobytes from `first`, cartridge RAM kilobytes from
// `first`, or work RAM mirrored every 8 KB.
enum class Shows { bank, image, sram, wram, open };

// Both addresses belong to the window, and the test turns them into pages by a shift of 10: 0x8000
// to 0xBFFF covers pages 32 to 47. For `wram` and `open` the value of `first` is not looked at.
struct Window {
    int first_address;
    int last_address;
    Shows shows;
    int first;  // bank number or first kilobyte
};

// Gives the text that read_view must return for one page of the window. Both sides have to spell
// the names alike, because the test compares strings.
std::string expected_view(const Window& w, int page) {
    int offset = page - (w.first_address >> 10);
    switch (w.shows) {
    // The piece within the bank comes from the page number and not from the window's start. Bank 3
    // in the window from 0x0400 therefore begins with piece 1, "rom 49", as the first kilobyte of
    // the slot is not switched.
    case Shows::bank: return "rom " + std::to_string(w.first * 16 + (page & 15));
    // Here the count does start at the window: page 22 of a window from 0x4000 with `first` 16 is
    // offset 6, "rom 22".
    case Shows::image: return "rom " + std::to_string(w.first + offset);
    case Shows::sram: return "sram " + std::to_string(w.first + offset);
    // Eight pages make up the 8 KB of work RAM, so pages 48 and 56 (0xC000 and 0xE000) both show
    // "wram 0".
    case Shows::wram: return "wram " + std::to_string(page & 7);
    case Shows::open: return "open";
    }
    return "";
}

// One run of the map test. Pages outside the listed windows are not checked, so a case names just
// the windows it is about; with no stores it describes the map right after reset.
struct MapCase {
    const char* name;
    int mapper;
    size_t image_bytes;
    // Carried out from first to last. The order matters where a control store decides what a later
    // bank store does, as with a cartridge RAM window opened before register 3 is written.
    std::vector<std::pair<int, int>> stores;  // (address, value) through the write hook
    std::vector<Window> expect;
};

constexpr int K = 1024;

// Banks are 16 KB, so 128 KB holds 8 and 512 KB holds 32, and the wanted bank is taken modulo that
// count: 0x0B gives 11 - 8 = 3, 40 gives 8, and 10 plus a shift of 24 gives 34 - 32 = 2. Control
// value 0x02 adds 16 to register 3's reset value 2, hence bank 18. A 24 KB image counts as one
// whole bank, so each bank number selects bank 0.
const MapCase map_cases[] = {
    {"reset map: first 32 KB, then the first 16 KB again, bank 2 not applied",
     MAPPER_SEGA, 512 * K, {},
     {{0x0000, 0x7FFF, Shows::image, 0}, {0x8000, 0xBFFF, Shows::image, 0},
      {0xC000, 0xFFFF, Shows::wram, 0}}},
    {"Sega: registers 1 to 3 switch their slots; the first 1 KB stays",
     MAPPER_SEGA, 512 * K, {{0xFFFD, 3}, {0xFFFE, 5}, {0xFFFF, 9}},
     {{0x0000, 0x03FF, Shows::image, 0}, {0x0400, 0x3FFF, Shows::bank, 3},
      {0x4000, 0x7FFF, Shows::bank, 5}, {0x8000, 0xBFFF, Shows::bank, 9},
      {0xC000, 0xFFFF, Shows::wram, 0}}},
    {"Sega: a bank number wraps by the page count", MAPPER_SEGA, 128 * K, {{0xFFFE, 0x0B}},
     {{0x4000, 0x7FFF, Shows::bank, 3}}},
    {"Sega: shift 1 adds 24 pages: register 3 = 0 maps bank 24", MAPPER_SEGA, 512 * K,
     {{0xFFFC, 0x01}, {0xFFFF, 0}}, {{0x8000, 0xBFFF, Shows::bank, 24}}},
    {"Sega: shift 1, register 3 = 10 maps bank 2", MAPPER_SEGA, 512 * K,
     {{0xFFFC, 0x01}, {0xFFFF, 10}}, {{0x8000, 0xBFFF, Shows::bank, 2}}},
    {"Sega: no shift, register 3 = 40 maps bank 8", MAPPER_SEGA, 512 * K, {{0xFFFF, 40}},
     {{0x8000, 0xBFFF, Shows::bank, 8}}},
    {"Sega: the control register applies register 3 with its own shift", MAPPER_SEGA, 512 * K,
     {{0xFFFC, 0x02}}, {{0x8000, 0xBFFF, Shows::bank, 18}}},
    {"Sega: 0x08 maps cartridge RAM at 0x8000", MAPPER_SEGA, 128 * K, {{0xFFFC, 0x08}},
     {{0x8000, 0xBFFF, Shows::sram, 0}, {0xC000, 0xFFFF, Shows::wram, 0}}},
    {"Sega: 0x0C maps its second 16 KB", MAPPER_SEGA, 128 * K, {{0xFFFC, 0x0C}},
     {{0x8000, 0xBFFF, Shows::sram, 16}}},
    {"Sega: register 3 leaves a cartridge RAM window alone", MAPPER_SEGA, 128 * K,
     {{0xFFFC, 0x08}, {0xFFFF, 5}}, {{0x8000, 0xBFFF, Shows::sram, 0}}},
    {"Sega: control 0 brings back the bank of register 3", MAPPER_SEGA, 128 * K,
     {{0xFFFC, 0x08}, {0xFFFF, 5}, {0xFFFC, 0x00}}, {{0x8000, 0xBFFF, Shows::bank, 5}}},
    {"Sega: 0x10 maps the first 16 KB of cartridge RAM over work RAM", MAPPER_SEGA, 128 * K,
     {{0xFFFC, 0x10}},
     {{0x8000, 0xBFFF, Shows::bank, 2}, {0xC000, 0xFFFF, Shows::sram, 0}}},
    {"Codemasters: the register at 0x0000 moves the first 1 KB too", MAPPER_CODEMASTERS,
     128 * K, {{0x0000, 2}}, {{0x0000, 0x3FFF, Shows::bank, 2}}},
    {"Codemasters: 0x4000 and 0x8000 switch their slots", MAPPER_CODEMASTERS, 128 * K,
     {{0x4000, 3}, {0x8000, 6}},
     {{0x4000, 0x7FFF, Shows::bank, 3}, {0x8000, 0xBFFF, Shows::bank, 6}}},
    {"Codemasters: 0x80 in register 2 opens cartridge RAM 8-16 KB at 0xA000",
     MAPPER_CODEMASTERS, 128 * K, {{0x8000, 6}, {0x4000, 0x81}},
     {{0x4000, 0x7FFF, Shows::bank, 1}, {0x8000, 0x9FFF, Shows::bank, 6},
      {0xA000, 0xBFFF, Shows::sram, 8}}},
    {"Codemasters: register 3 keeps that window open", MAPPER_CODEMASTERS, 128 * K,
     {{0x4000, 0x81}, {0x8000, 5}},
     {{0x8000, 0x9FFF, Shows::bank, 5}, {0xA000, 0xBFFF, Shows::sram, 8}}},
    {"Codemasters: clearing bit 7 closes it onto register 3's bank, unshifted",
     MAPPER_CODEMASTERS, 128 * K, {{0x8000, 5}, {0x4000, 0x81}, {0x4000, 0x01}},
     {{0xA000, 0xBFFF, Shows::bank, 5}}},
    {"Codemasters: the Sega addresses are plain RAM", MAPPER_CODEMASTERS, 128 * K,
     {{0xFFFF, 5}}, {{0x8000, 0xBFFF, Shows::image, 0}}},
    {"Korean: only 0xA000 switches 0x8000-0xBFFF", MAPPER_KOREAN, 128 * K,
     {{0xA000, 6}, {0xA001, 3}, {0xFFFF, 2}},
     {{0x0000, 0x7FFF, Shows::image, 0}, {0x8000, 0xBFFF, Shows::bank, 6}}},
    {"no mapper: the register addresses are plain RAM", MAPPER_NONE, 128 * K,
     {{0xFFFF, 5}, {0xFFFE, 3}}, {{0x0000, 0x7FFF, Shows::image, 0},
                                  {0x8000, 0xBFFF, Shows::image, 0}}},
    {"a 16 KB image: the missing second 16 KB reads the pull-up", MAPPER_SEGA, 16 * K, {},
     {{0x0000, 0x3FFF, Shows::image, 0}, {0x4000, 0x7FFF, Shows::open, 0},
      {0x8000, 0xBFFF, Shows::image, 0}}},
    {"a 16 KB image: every bank number selects its only bank", MAPPER_SEGA, 16 * K,
     {{0xFFFE, 7}}, {{0x4000, 0x7FFF, Shows::bank, 0}}},
    {"a 24 KB image: its partial last bank is never selected", MAPPER_SEGA, 24 * K,
     {{0xFFFE, 1}},
     {{0x0000, 0x3FFF, Shows::image, 0}, {0x4000, 0x7FFF, Shows::bank, 0}}},
    {"a 24 KB image maps its last 8 KB at reset", MAPPER_SEGA, 24 * K, {},
     {{0x4000, 0x5FFF, Shows::image, 16}, {0x6000, 0x7FFF, Shows::open, 0}}},
};

class MapperMap : public ::testing::TestWithParam<MapCase> {};

// The image has to stay alive for the whole test because `cart` holds only a pointer into it, and
// it is inserted before start_console so that the reset builds the page table from this cartridge.
TEST_P(MapperMap, PagesShowWhatTheRegistersSelect) {
    const MapCase& c = GetParam();
    std::vector<uint8_t> image = self_naming_image(c.image_bytes);
    insert_cart(image, c.mapper);
    start_console(CONSOLE_SMS);
    for (auto [address, value] : c.stores) cpu_write(address, value);

    for (const Window& w : c.expect) {
        for (int page = w.first_address >> 10; page <= w.last_address >> 10; page++) {
            // Without the trace a failure inside the two loops would not tell which page differs.
            SCOPED_TRACE("page " + std::to_string(page));
            EXPECT_EQ(read_view(page), expected_view(w, page));
            // ROM and open pages must both send their stores to the scratch page; cartridge RAM
            // and work RAM must be writable in place.
            bool rom = w.shows == Shows::bank || w.shows == Shows::image || w.shows == Shows::open;
            EXPECT_EQ(write_view(page), rom ? "void" : "same");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MapperMap, ::testing::ValuesIn(map_cases), CaseNamedByField());

class Memory : public ::testing::Test {
  protected:
    // The vector is filled before insert_cart takes its data pointer. Assigning to `image`
    // afterwards could move the bytes and leave cart.rom dangling, so a test that wants another
    // image calls the whole of this again.
    void start(int mapper, size_t bytes = 128 * K) {
        image = self_naming_image(bytes);
        insert_cart(image, mapper);
        start_console(CONSOLE_SMS);
    }
    std::vector<uint8_t> image;
};

TEST_F(Memory, SegaRegisterStoreAlsoLandsInWorkRam) {
    start(MAPPER_SEGA);
    cpu_write(0xFFFF, 0x03);
    // 0xDFFF and 0xFFFF are the same work RAM byte, 0x1FFF, so the store is seen through the lower
    // mirror, away from the register address.
    EXPECT_EQ(cpu_read(0xDFFF), 0x03);
    EXPECT_EQ(cart.bank_regs[3], 0x03);
}

TEST_F(Memory, SegaRegisterStoreLandsInCartridgeRamWhenItCoversWorkRam) {
    start(MAPPER_SEGA);
    // This puts cartridge RAM over 0xC000 to 0xFFFF, so the next store at 0xFFFF falls on its byte
    // 0x3FFF while work RAM keeps the zero from start_console.
    cpu_write(0xFFFC, 0x10);
    cpu_write(0xFFFF, 0x01);
    EXPECT_EQ(cart.save_ram[0x3FFF], 0x01);
    EXPECT_EQ(machine.work_ram[0x1FFF], 0x00);
}

TEST_F(Memory, StoresToRomGoNowhere) {
    start(MAPPER_SEGA);
    cpu_write(0x1234, 0x77);
    // 0x1234 lies in the fifth kilobyte, number 4, at an even offset, so it must still hold the
    // low byte of that tag.
    EXPECT_EQ(image[0x1234], uint8_t(4 + FAKE_IMAGE_TAG));
    // The store is not dropped but caught by the scratch page, at the offset within the kilobyte,
    // 0x234.
    EXPECT_EQ(unmapped_write_page[0x1234 & 0x3FF], 0x77);
    EXPECT_EQ(cpu_read(0x1234), image[0x1234]);
}

TEST_F(Memory, CodemastersRegisterStoreStoresNothing) {
    start(MAPPER_CODEMASTERS);
    // Cleared first, because start_console may leave a fill in the page; only then does a zero at
    // byte 0 prove that the register store was not passed on. The store to 0x4001, which is no
    // register, shows that ordinary stores still arrive.
    std::memset(unmapped_write_page, 0, sizeof unmapped_write_page);
    cpu_write(0x4000, 0x02);
    EXPECT_EQ(unmapped_write_page[0], 0x00);
    cpu_write(0x4001, 0x55);
    EXPECT_EQ(unmapped_write_page[1], 0x55);
}

TEST_F(Memory, CartridgeRamWindowsFlagTheirUse) {
    const std::pair<int, int> openers[] = {{0xFFFC, 0x08}, {0xFFFC, 0x10}};
    for (auto [address, value] : openers) {
        // Started anew for each opener: the flag is cleared with the rest of `machine`, so the
        // second opener cannot pass on what the first one set.
        start(MAPPER_SEGA);
        EXPECT_EQ(machine.save_ram_used, 0);
        cpu_write(address, value);
        EXPECT_EQ(machine.save_ram_used, 1);
    }
    start(MAPPER_CODEMASTERS);
    cpu_write(0x4000, 0x80);
    EXPECT_EQ(machine.save_ram_used, 1);
}

TEST_F(Memory, CartridgeRamKeepsWhatTheGameStored) {
    start(MAPPER_SEGA);
    cpu_write(0xFFFC, 0x08);
    cpu_write(0x8000, 0x5A);
    cpu_write(0xBFFF, 0xA5);
    cpu_write(0xFFFC, 0x00);
    // With control 0 the ROM bank is back in the window, so the stored byte must be hidden.
    // Opening the window again must bring it back, which shows that unmapping does not clear the
    // RAM.
    EXPECT_NE(cpu_read(0x8000), 0x5A);
    cpu_write(0xFFFC, 0x08);
    EXPECT_EQ(cpu_read(0x8000), 0x5A);
    EXPECT_EQ(cpu_read(0xBFFF), 0xA5);
}

TEST_F(Memory, WorkRamIsMirroredTwice) {
    start(MAPPER_SEGA);
    cpu_write(0xC123, 0x42);
    EXPECT_EQ(cpu_read(0xE123), 0x42);
}

TEST_F(Memory, ResetSetsTheBankRegistersWithoutApplyingThem) {
    // The four values are registers 0 to 3 in order, register 0 being the control register.
    const std::pair<int, std::vector<uint8_t>> cases[] = {
        {MAPPER_NONE, {0, 0, 1, 2}},
        {MAPPER_SEGA, {0, 0, 1, 2}},
        {MAPPER_CODEMASTERS, {0, 0, 1, 0}},
        {MAPPER_KOREAN, {0, 0, 1, 0}},
    };
    for (const auto& [mapper, regs] : cases) {
        start(mapper);
        EXPECT_EQ(std::vector<uint8_t>(cart.bank_regs, cart.bank_regs + 4), regs) << mapper;
        // Page 32 is 0x8000. Had the 2 in register 3 been applied, it would show "rom 32"; the
        // reset map shows the start of the image there instead.
        EXPECT_EQ(read_view(32), "rom 0") << mapper;
    }
}

TEST_F(Memory, WriteHandlerFollowsTheMapper) {
    // The last row uses a mapper number outside the four named ones and expects the Sega handler
    // as the fallback.
    const std::pair<int, void (*)(int, int)> cases[] = {
        {MAPPER_NONE, mem_write_unbanked},     {MAPPER_SEGA, mem_write_sega},
        {MAPPER_CODEMASTERS, mem_write_codemasters}, {MAPPER_KOREAN, mem_write_korean},
        {7, mem_write_sega},
    };
    for (auto [mapper, handler] : cases) {
        // Only the number is changed and the handler picked again; no image is needed, since
        // nothing is read or stored through it.
        cart.mapper = mapper;
        mem_select_write_handler();
        EXPECT_EQ(z80_write_byte, handler) << mapper;
    }
}

TEST_F(Memory, PullUpPagesFollowTheConsole) {
    image = self_naming_image(128 * K);
    insert_cart(image, MAPPER_SEGA);
    start_console(CONSOLE_GG);
    EXPECT_EQ(unmapped_read_page[0], 0xFF);
    // The last byte of the page, so the fill is checked at its far end too.
    EXPECT_EQ(unmapped_write_page[1023], 0xFF);
    // The second start has to overwrite the 0xFF left by the Game Gear, so the fill must happen at
    // each set-up and not just once.
    start_console(CONSOLE_SMS);
    EXPECT_EQ(unmapped_read_page[0], 0x00);
}

}  // namespace
