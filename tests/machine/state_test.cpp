// Save states and battery RAM, on the real sound chips: the file layout, the
// round trip, replay after a load, hostile files and the battery-RAM rules.
#include "machine/rom.h"
#include "machine/state.h"
#include "sound/audio.h"
#include "sound/fm.h"
#include "sound/psg.h"
#include "tests/common/case_name.h"
#include "tests/machine/machine_fixture.h"
#include "tests/machine/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int K = 1024;

// Encodes the running game without touching a file, so two calls can be compared to show that
// nothing in the saved state changed.
Bytes encoded_state() {
    Bytes bytes(STATE_FILE_BYTES);
    state_encode(bytes.data());
    return bytes;
}

// FNV-1a over the drawn picture and the frame's sound.
uint64_t frame_hash(uint64_t hash) {
    // The lambda works on the function's own copy of `hash`, so picture and both sound streams run
    // into one value, and their order counts.
    auto mix = [&hash](const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; i++) hash = (hash ^ p[i]) * 0x100000001b3ULL;
    };
    // The whole surface is hashed, including the columns beside the 256 pixel picture, so stray
    // drawing outside the viewport changes the value too.
    mix(test_frame_pixels, sizeof test_frame_pixels);
    for (int s = 0; s < 2; s++) mix(audio.streams[s], size_t(audio.buffer_bytes));
    return hash;
}

class State : public ::testing::Test {
  protected:
    // Boots a game as the front end does. The stem, slot and audio settings are filled in before
    // `boot`, because the power-on inside it already looks for a battery file by that stem. The FM
    // core is given twice, to `audio` and through `boot` to the machine, and both must agree.
    void start(Bytes rom, const char* stem = "State Test", int mapper = MAPPER_SEGA,
               uint8_t fm = FM_OFF) {
        // Kept in the fixture because `cart` points into it for as long as the machine runs.
        image = std::move(rom);
        std::snprintf(cart_name, sizeof cart_name, "%s", stem);
        save_slot = 0;
        audio.sample_rate = 22050;
        audio.fps = 60;
        audio.psg_clock = 3579545;
        audio.fm_clock = 3579545;
        audio.fm_core = fm;
        boot(image, CONSOLE_SMS, DISPLAY_NTSC, 1.0f, mapper, fm);
    }
    // Feeds each frame into the hash of the one before, so the result depends on every frame and
    // on their order. Two runs of equal length from the same state must give the same number.
    uint64_t run_hashed(int frames) {
        uint64_t hash = 0xcbf29ce484222325ULL;
        for (int i = 0; i < frames; i++) {
            machine_run_frame(0);
            hash = frame_hash(hash);
        }
        return hash;
    }
    void run(int frames) {
        // The argument alternates between 0 and 1 here, while run_hashed passes 0 for each frame
        // so that its runs are drawn alike.
        for (int i = 0; i < frames; i++) machine_run_frame(i % 2);
    }
    fs::path slot_file(int slot) const {
        // The stem is fixed, so this path fits only games started under the default name of
        // `start`.
        return dir.path() / "saves" / ("State Test.st" + std::to_string(slot));
    }
    TempDir dir;
    Bytes image;
};

// ---- Layout -------------------------------------------------------------

TEST_F(State, EveryBlockAtItsOffset) {
    // The two bytes are DI and HALT: the CPU stops at once with interrupts off and does not
    // disturb what the test plants.
    start(code_image({0xF3, 0x76}));
    vdp.vram[0] = 0xA1;
    vdp.cram[63] = 0xA2;
    vdp.regs[15] = 0xA3;
    vdp.address = 0x1234;
    vdp.line_counter = 0x0102;
    vdp.cram_word_latch = 0xBEEF;
    machine.work_ram[0] = 0xB1;
    machine.serial_control = 0xB8;
    machine.device[1] = 0x01020304;
    cart.bank_regs[0] = 0xC1;
    cart.bank_regs[3] = 0xC4;
    cart.save_ram[0] = 0xD1;
    cart.save_ram[CART_SAVE_RAM_BYTES - 1] = 0xD2;
    z80_regs.pc = 0x4321;
    z80_regs.hl2 = 0x8765;
    fm_regs.address_latch = 0xE1;
    fm_regs.spare[2] = 0xE2;
    psg_chip.channel_mask = 0x0A0B0C0D;
    psg_chip.intermediate_pos[3] = 0x11223344;

    const Bytes b = encoded_state();
    const struct {
        // Counted from the start of the file. The blocks follow a 6 byte header without gaps: VDP
        // 16516 bytes, machine 8220, cartridge 4 + 32768, CPU 72, FM 68 and PSG 92, which adds up
        // to 57746. Growing one field moves each block after it.
        size_t offset;
        std::vector<uint8_t> bytes;
    } marks[] = {
        {0, {'S', 'S', 'T', 0}},
        {4, {0x01, 0x01}},
        {6, {0xA1}},                         // VRAM
        {6 + 16384 + 63, {0xA2}},            // CRAM
        {6 + 16448 + 15, {0xA3}},            // registers
        {6 + 16470, {0x34, 0x12}},           // address
        {6 + 16504, {0x02, 0x01, 0, 0}},     // line counter
        {6 + 16514, {0xEF, 0xBE}},           // CRAM word latch
        {16522, {0xB1}},                     // work RAM
        {16522 + 8201, {0, 0, 0}},           // reserved, always 0
        {16522 + 8208, {0xB8}},
        {16522 + 8216, {0x04, 0x03, 0x02, 0x01}},
        {24742, {0xC1, 0x00, 0x01, 0xC4}},  // bank registers
        {24746, {0xD1}},
        {24746 + 32767, {0xD2}},
        {57514, {0x21, 0x43, 0, 0}},         // PC
        {57514 + 48, {0x65, 0x87, 0, 0}},    // HL'
        {57514 + 64, Bytes(8, 0)},           // the CPU's pointer slots
        {57586, {0xE1}},                     // FM address latch
        {57586 + 67, {0xE2}},
        {57654, {0x0D, 0x0C, 0x0B, 0x0A}},  // PSG channel mask
        {57654 + 88, {0x44, 0x33, 0x22, 0x11}},
    };
    // Fatal on purpose: the slices below would run past the end of a shorter buffer.
    ASSERT_EQ(b.size(), 57746u);
    for (const auto& m : marks)
        EXPECT_EQ(Bytes(b.begin() + long(m.offset), b.begin() + long(m.offset + m.bytes.size())),
                  m.bytes)
            << "offset " << m.offset;
}

// ---- Round trip ---------------------------------------------------------

TEST_F(State, SaveLoadSaveGivesTheSameFile) {
    start(testrom("demo.sms"));
    run(90);
    // Registers 3 to 6 written last, after the mode registers, through the
    // control port as a game writes them.
    for (int reg = 3; reg <= 6; reg++) {
        // Value first, then 0x80 plus the register number: 0xFF and 0x83 load register 3.
        vdp_port_write(0xBF, 0xFF);
        vdp_port_write(0xBF, 0x80 | reg);
    }
    ASSERT_EQ(state_save_slot(), 1);
    const Bytes first = read_file(slot_file(0));
    ASSERT_EQ(first.size(), STATE_FILE_BYTES);
    EXPECT_FALSE(fs::exists(slot_file(0).string() + ".tmp"));
    // Moves the game away from the saved point, so that a load which did nothing could not pass
    // the last comparison.
    run(17);
    ASSERT_EQ(state_load_slot(), 1);
    // A second slot keeps the first file as it was; the check needs both contents.
    save_slot = 4;
    ASSERT_EQ(state_save_slot(), 1);
    EXPECT_EQ(read_file(slot_file(4)), first);
}

TEST_F(State, LoadedGameRunsOnAsTheSavedOne) {
    start(testrom("demo.sms"));
    run(120);
    ASSERT_EQ(state_save_slot(), 1);
    // Hashed right after the save, so the replay below starts from the very same point.
    const uint64_t original = run_hashed(60);
    run(33);  // wander off: other frames, other tiles, other sound
    ASSERT_EQ(state_load_slot(), 1);
    // The load has to mark all tiles for redrawing; otherwise tiles decoded during the detour
    // could appear in the replayed frames.
    EXPECT_EQ(tile_dirty_count, VIDEO_TILE_COUNT);
    EXPECT_EQ(run_hashed(60), original);
}

TEST_F(State, SoundAfterALoadIsNotSilent) {
    start(testrom("demo.sms"));
    run(120);
    ASSERT_EQ(state_save_slot(), 1);
    run(10);
    ASSERT_EQ(state_load_slot(), 1);
    machine_run_frame(0);
    bool sound = false;
    // One non-zero sample in the first stream is enough; whether the sound is the right one is
    // left to the hash comparison above.
    for (int i = 0; i < audio.samples_per_frame; i++) sound |= audio.streams[0][i] != 0;
    EXPECT_TRUE(sound);
}

TEST_F(State, LoadKeepsTheRunningDisplayConsoleAndFmSetting) {
    start(code_image({0xF3, 0x76}));
    Bytes file = encoded_state();
    // The planted values are valid ones, so the load succeeds. Three of the fields must then be
    // ignored in favour of the running machine, while the territory is taken from the file.
    file[STATE_OFFSET_MACHINE + 8195] = CONSOLE_GG;
    file[STATE_OFFSET_MACHINE + 8196] = DISPLAY_PAL;
    file[STATE_OFFSET_MACHINE + 8198] = FM_CORE_A;
    file[STATE_OFFSET_MACHINE + 8194] = TERRITORY_DOMESTIC;
    write_file(slot_file(0), file);
    ASSERT_EQ(state_load_slot(), 1);
    EXPECT_EQ(machine.console, CONSOLE_SMS);
    EXPECT_EQ(machine.display, DISPLAY_NTSC);
    EXPECT_EQ(machine.fm_setting, FM_OFF);
    EXPECT_EQ(machine.territory, TERRITORY_DOMESTIC);  // the game's own choice comes back
    EXPECT_EQ(z80_port_read, port_read_ms);
}

TEST_F(State, FmRegistersComeBackWithTheState) {
    // With FM on the set-up turns the console Japanese, and only that console has the ports 0xF0
    // and 0xF1 used below.
    start(code_image({0xF3, 0x76}), "State Test", MAPPER_SEGA, FM_CORE_B);
    ASSERT_EQ(machine.console, CONSOLE_SMS_JP);
    const std::pair<int, int> writes[] = {{0x30, 0x15}, {0x10, 0xAB}, {0x20, 0x1C}, {0x0E, 0x20}};
    for (auto [reg, value] : writes) {
        z80_port_write(0xF0, reg);
        z80_port_write(0xF1, value);
    }
    const FmRegisterFile written = fm_regs;
    ASSERT_EQ(state_save_slot(), 1);
    // Spoils one saved register, so the comparison fails unless the load really puts 0x15 back.
    z80_port_write(0xF0, 0x30);
    z80_port_write(0xF1, 0x00);
    ASSERT_EQ(state_load_slot(), 1);
    EXPECT_EQ(std::memcmp(&fm_regs, &written, sizeof written), 0);
    EXPECT_EQ(fm_regs.regs[0x30], 0x15);
    EXPECT_EQ(machine.console, CONSOLE_SMS_JP);
    EXPECT_EQ(z80_port_read, port_read_ms_jp);
}

TEST_F(State, LoadRederivesThePinLevelsAndTheMap) {
    start(code_image({0xF3, 0x76}), "State Test", MAPPER_SEGA);
    z80_port_write(0x3F, 0x55);  // TH pins driven low
    cpu_write(0xFFFC, 0x08);     // cartridge RAM at 0x8000
    cpu_write(0x8000, 0x99);
    ASSERT_EQ(state_save_slot(), 1);
    // The reset releases the pins and, as no battery file exists, blanks the cartridge RAM. What
    // the checks after the load see must therefore come from the state file.
    machine_reset();
    EXPECT_EQ(z80_port_read(0xDD) & 0xC0, 0xC0);
    ASSERT_EQ(state_load_slot(), 1);
    // The pin levels follow from the control byte and have to be worked out again on loading;
    // copying the byte alone would leave these bits high.
    EXPECT_EQ(z80_port_read(0xDD) & 0xC0, 0x00);
    EXPECT_EQ(cpu_read(0x8000), 0x99);
    EXPECT_EQ(machine.save_ram_used, 1);
}

// The viewport follows the loaded height as it follows a register write.
TEST_F(State, LoadedHeightReachesTheViewport) {
    // With register 0 at 0x06, register 1 selects the taller pictures: 0x50 gives 224 lines and
    // 0x48 gives 240. The first row is the plain 192 line mode.
    const struct {
        uint8_t reg0, reg1;
        int height;
    } cases[] = {{0x00, 0x40, 192}, {0x06, 0x50, 224}, {0x06, 0x48, 240}};
    for (const auto& c : cases) {
        start(code_image({0xF3, 0x76}));
        vdp_register_write(0, c.reg0);
        vdp_register_write(1, c.reg1);
        ASSERT_EQ(state_save_slot(), 1);
        vdp_register_write(1, 0x40);  // back to 192 lines before the load
        ASSERT_EQ(state_load_slot(), 1);
        EXPECT_EQ(vdp.height, c.height);
        EXPECT_EQ(frame_bitmap.viewport.h, c.height);
    }
}

TEST_F(State, CodemastersWindowClosesAfterALoad) {
    start(self_naming_image(128 * K), "State Test", MAPPER_CODEMASTERS);
    cpu_write(0x4000, 0x81);  // cartridge RAM at 0xA000
    // Page 40 is 0xA000, where the window shows the cartridge RAM from 8 KB on.
    ASSERT_EQ(z80_read_pages[40], cart.save_ram + 8 * K);
    ASSERT_EQ(state_save_slot(), 1);
    ASSERT_EQ(state_load_slot(), 1);
    // Registers replayed 3, 2, 1, 0: the control register's write maps ROM there again.
    EXPECT_EQ(z80_read_pages[40], cart.rom + 8 * K);
    // The register keeps bit 7 although the window is closed, so register and map disagree here
    // until the game writes the register again.
    EXPECT_EQ(cart.bank_regs[2], 0x81);
}

// ---- Hostile files ------------------------------------------------------

struct HostileCase {
    const char* name;
    // Gets the whole file and may change its length as well as its bytes.
    std::function<void(Bytes&)> spoil;
};

// Little-endian like the file itself, so 0x4000 is stored as 00 40.
void put16(Bytes& b, size_t offset, uint16_t v) {
    b[offset] = uint8_t(v);
    b[offset + 1] = uint8_t(v >> 8);
}
void put32(Bytes& b, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; i++) b[offset + i] = uint8_t(v >> (8 * i));
}

// Block starts, so that the offsets in the table below are relative to their block.
const size_t VDP = STATE_OFFSET_VDP, MACHINE = STATE_OFFSET_MACHINE, CPU = STATE_OFFSET_CPU,
             PSG = STATE_OFFSET_PSG;

// Each case spoils one thing in an otherwise valid save, so a refusal can be put down to that
// field. Several values sit just past the limit: address 0x4000 needs a fifteenth bit, and volume
// 16 and latch 8 are one too many. Others stay in range for their type but contradict the
// registers they are derived from.
const HostileCase hostile_cases[] = {
    {"empty", [](Bytes& b) { b.clear(); }},
    {"one byte short", [](Bytes& b) { b.pop_back(); }},
    {"one byte long", [](Bytes& b) { b.push_back(0); }},
    {"only the header", [](Bytes& b) { b.resize(6); }},
    {"wrong magic", [](Bytes& b) { b[2] = 'X'; }},
    {"wrong version", [](Bytes& b) { put16(b, 4, 0x0102); }},
    {"VDP address past 14 bits", [](Bytes& b) { put16(b, VDP + 16470, 0x4000); }},
    {"VDP access code 4", [](Bytes& b) { b[VDP + 16468] = 4; }},
    {"VDP height mode 3", [](Bytes& b) { b[VDP + 16509] = 3; }},
    {"VDP height 255", [](Bytes& b) { b[VDP + 16508] = 255; }},
    {"VDP name table off its registers", [](Bytes& b) { put32(b, VDP + 16492, 0x7FFFFFFF); }},
    {"VDP sprite table off its registers", [](Bytes& b) { put32(b, VDP + 16496, 0xFFFFFF00); }},
    {"VDP line 400", [](Bytes& b) { put32(b, VDP + 16500, 400); }},
    {"VDP line negative", [](Bytes& b) { put32(b, VDP + 16500, 0xFFFFFFFF); }},
    {"VDP line counter 300", [](Bytes& b) { put32(b, VDP + 16504, 300); }},
    {"territory 2", [](Bytes& b) { b[MACHINE + 8194] = 2; }},
    {"console 0x30", [](Bytes& b) { b[MACHINE + 8195] = 0x30; }},
    {"display 2", [](Bytes& b) { b[MACHINE + 8196] = 2; }},
    {"FM setting 3", [](Bytes& b) { b[MACHINE + 8198] = 3; }},
    {"CPU pair with an upper half", [](Bytes& b) { b[CPU + 2] = 1; }},
    {"CPU stack pointer past 16 bits", [](Bytes& b) { put32(b, CPU + 4, 0x0001DFF0); }},
    {"CPU interrupt mode 3", [](Bytes& b) { b[CPU + 57] = 3; }},
    {"PSG latch 8", [](Bytes& b) { put32(b, PSG + 48, 8); }},
    {"PSG tone period 0", [](Bytes& b) { put16(b, PSG + 32, 0); }},
    {"PSG volume 16", [](Bytes& b) { put16(b, PSG + 34, 16); }},
    {"PSG noise period 17", [](Bytes& b) { put16(b, PSG + 54, 17); }},
    {"PSG volume table 2", [](Bytes& b) { put32(b, PSG + 8, 2); }},
};

class HostileState : public State, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileState, IsRefusedAndTheGameRunsOnUntouched) {
    start(testrom("demo.sms"));
    run(30);
    ASSERT_EQ(state_save_slot(), 1);
    Bytes file = read_file(slot_file(0));
    GetParam().spoil(file);
    write_file(slot_file(0), file);

    // The running game has to differ from the file, or a load that was wrongly accepted could
    // leave the same state behind and go unnoticed.
    run(7);
    const Bytes before = encoded_state();
    // A machine that was reset and then restored could still encode to the same bytes; the cycle
    // counter gives that away.
    const int64_t cycles = z80_cycles_elapsed();
    EXPECT_EQ(state_load_slot(), 0);
    EXPECT_EQ(encoded_state(), before);
    EXPECT_EQ(z80_cycles_elapsed(), cycles);  // not even reset
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileState, ::testing::ValuesIn(hostile_cases),
                         CaseNamedByField());

// The counterpart of the refusals above: the same read and write of the file without the spoiling
// must load, so it is the spoiled field that is refused and not the copying.
TEST_F(State, UnspoiledCopyOfTheHostileFixtureLoads) {
    start(testrom("demo.sms"));
    run(30);
    ASSERT_EQ(state_save_slot(), 1);
    write_file(slot_file(1), read_file(slot_file(0)));
    save_slot = 1;
    EXPECT_EQ(state_load_slot(), 1);
}

TEST_F(State, SlotFileThatIsNotAFileIsRefused) {
    start(code_image({0xF3, 0x76}));
    fs::create_directory(slot_file(0));
    EXPECT_EQ(state_load_slot(), 0);
    // Opening a named pipe for reading normally waits for a writer. None ever comes here, so the
    // load must turn it down without blocking, or the test would hang.
    ASSERT_EQ(mkfifo(slot_file(1).c_str(), 0600), 0);
    save_slot = 1;
    EXPECT_EQ(state_load_slot(), 0);
    save_slot = 2;
    EXPECT_EQ(state_load_slot(), 0);  // missing
}

TEST_F(State, FailedSavesReportFailure) {
    start(code_image({0xF3, 0x76}));
    // Slot numbers just outside the range at both ends; the third attempt uses a good slot but has
    // lost its folder, and the save must fail instead of reporting success.
    save_slot = 10;
    EXPECT_EQ(state_save_slot(), 0);
    save_slot = -1;
    EXPECT_EQ(state_save_slot(), 0);
    save_slot = 3;
    fs::remove_all(dir.path() / "saves");
    EXPECT_EQ(state_save_slot(), 0);
}

TEST_F(State, AFolderInTheWayOfTheTemporaryFileIsNamed) {
    start(code_image({0xF3, 0x76}));
    ASSERT_EQ(state_save_slot(), 1);
    const Bytes saved = read_file(slot_file(0));
    fs::create_directory(slot_file(0).string() + ".tmp");
    // A file inside keeps the folder from being removed as an empty one, so the temporary file
    // really cannot be created.
    write_file(slot_file(0).string() + ".tmp/keep", {1});
    run(5);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(state_save_slot(), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The message has to name both paths and the system's reason, so a user can find what is in
    // the way.
    EXPECT_NE(said.find("the state could not be written to saves/State Test.st0: saves/State Test.st0.tmp cannot be "
                        "created: Is a directory"),
              std::string::npos)
        << said;
    // The new state goes to the temporary name first, so a failure there leaves the previous save
    // whole.
    EXPECT_EQ(read_file(slot_file(0)), saved);
}

TEST_F(State, StemsTooLongForTheNamesAreRefused) {
    // Exactly at the limit, where both saving and loading must still work; one character more must
    // be refused by both.
    const std::string longest(STATE_STEM_MAX, 's');
    start(code_image({0xF3, 0x76}), longest.c_str());
    EXPECT_EQ(state_save_slot(), 1);
    EXPECT_EQ(state_load_slot(), 1);
    std::string longer(STATE_STEM_MAX + 1, 's');
    // Only the name is changed, without a new start, so the longer stem is the one difference from
    // the calls that worked.
    std::snprintf(cart_name, sizeof cart_name, "%s", longer.c_str());
    EXPECT_EQ(state_save_slot(), 0);
    EXPECT_EQ(state_load_slot(), 0);
    machine.save_ram_used = 1;
    // The battery file is bound by the same limit on the stem.
    EXPECT_EQ(sram_file(cart.save_ram, 2, 0), 0);
}

// ---- Battery RAM --------------------------------------------------------

class BatteryRam : public State {
  protected:
    fs::path sram() const { return dir.path() / "saves" / "State Test.sram"; }
};

TEST_F(BatteryRam, GameThatNeverMapsItWritesNoFile) {
    start(code_image({0xF3, 0x76}));
    run(3);
    // Power-off is where the battery file is written, and it must skip that while the flag for
    // used cartridge RAM is still clear.
    machine_power_off();
    EXPECT_FALSE(fs::exists(sram()));
}

TEST_F(BatteryRam, GameThatMapsItWritesAllOfIt) {
    start(code_image({0xF3, 0x76}));
    cpu_write(0xFFFC, 0x08);
    cpu_write(0x8001, 0x42);
    machine_power_off();
    Bytes file = read_file(sram());
    // The window shows 16 KB, but the file holds all 32 KB, including the half the game never
    // mapped.
    ASSERT_EQ(file.size(), 32768u);
    EXPECT_EQ(file[1], 0x42);
    EXPECT_FALSE(fs::exists(sram().string() + ".tmp"));
}

TEST_F(BatteryRam, ExistingFileIsLoadedAtResetAndWrittenBack) {
    Bytes file(32768, 0);
    file[0] = 0x5A;
    file[32767] = 0xA5;
    // Written before the start because the file is read during the reset inside `boot`.
    write_file(dir.path() / "saves" / "State Test.sram", file);
    start(code_image({0xF3, 0x76}));
    // Loading a file sets the flag by itself, which is why the changed byte is written back at
    // power-off although the game opened no window.
    EXPECT_EQ(machine.save_ram_used, 1);
    EXPECT_EQ(cart.save_ram[0], 0x5A);
    EXPECT_EQ(cart.save_ram[32767], 0xA5);
    cart.save_ram[1] = 0x77;  // as a game would, without ever mapping it
    machine_power_off();
    EXPECT_EQ(read_file(sram())[1], 0x77);
}

TEST_F(BatteryRam, ShortFileLeavesTheRestBlank) {
    // The fill survives insert_cart, which does not touch the RAM, so the zeros checked below must
    // come from the reset.
    std::memset(cart.save_ram, 0xEE, sizeof cart.save_ram);  // the previous game's data
    write_file(dir.path() / "saves" / "State Test.sram", Bytes(100, 0x33));
    start(code_image({0xF3, 0x76}));
    EXPECT_EQ(cart.save_ram[99], 0x33);
    // The file covers bytes 0 to 99, so this is the first byte it does not reach.
    EXPECT_EQ(cart.save_ram[100], 0x00);
    EXPECT_EQ(cart.save_ram[32767], 0x00);
}

TEST_F(BatteryRam, LongFileGivesItsFirst32K) {
    Bytes file(40000, 0x44);
    // Marks the last byte that fits; the remaining 7232 bytes of the file must be left unread.
    file[32767] = 0x45;
    write_file(dir.path() / "saves" / "State Test.sram", file);
    start(code_image({0xF3, 0x76}));
    EXPECT_EQ(machine.save_ram_used, 1);
    EXPECT_EQ(cart.save_ram[32767], 0x45);
}

TEST_F(BatteryRam, MissingOrUnreadableFileMeansBlankRam) {
    std::memset(cart.save_ram, 0xEE, sizeof cart.save_ram);
    start(code_image({0xF3, 0x76}));
    EXPECT_EQ(machine.save_ram_used, 0);
    EXPECT_EQ(cart.save_ram[0], 0x00);

    // A folder under the file's name exists but cannot be read as a file. It must count as
    // missing: RAM blank and the flag clear, so that power-off does not try to write.
    fs::create_directory(dir.path() / "saves" / "State Test.sram");
    std::memset(cart.save_ram, 0xEE, sizeof cart.save_ram);
    machine_reset();
    EXPECT_EQ(machine.save_ram_used, 0);
    EXPECT_EQ(cart.save_ram[0], 0x00);
}

TEST_F(BatteryRam, ResetReloadsTheFile) {
    start(code_image({0xF3, 0x76}));
    cpu_write(0xFFFC, 0x08);
    cpu_write(0x8000, 0x11);
    machine_power_off();
    // This store comes after the file was written, so it is lost: the reset reads the file again
    // and the older 0x11 returns.
    cpu_write(0x8000, 0x22);
    machine_reset();
    EXPECT_EQ(cart.save_ram[0], 0x11);
}

TEST_F(BatteryRam, ModesOtherThanLoadAndSaveDoNothing) {
    start(code_image({0xF3, 0x76}));
    // The flag is set so that an unwritten file is due to the mode and not to unused RAM.
    machine.save_ram_used = 1;
    cart.save_ram[0] = 0x12;
    // Reported as success although neither the file nor the RAM is touched.
    EXPECT_EQ(sram_file(cart.save_ram, 2, 2), 1);
    EXPECT_FALSE(fs::exists(sram()));
    EXPECT_EQ(cart.save_ram[0], 0x12);
}

}  // namespace
