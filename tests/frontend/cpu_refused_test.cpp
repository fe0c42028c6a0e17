// A game whose CPU cannot be set up is refused at start instead of running
// with a CPU that never executes (with the sound thread left paused, the loop
// would wait for ever). The nothrow array new is replaced in this program so
// that the test can refuse the CPU's two 128 KB flag tables.
#include <cstring>
#include <new>
#include <string>

#include "frontend/game.h"
#include "frontend/run_state.h"
#include "handheld/hw_sound.h"
#include "machine/rom.h"
#include "tests/frontend/frontend_fixture.h"
#include "z80/z80.h"
#include "z80/z80_internal.h"

namespace {
bool refuse_cpu_tables;
}

// The CPU's tables come from the nothrow form: refused on request, otherwise
// served by the ordinary array new, which keeps new and delete paired.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (refuse_cpu_tables && size == Z80_ARITH_TABLE_SIZE) return nullptr;
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

class CpuRefused : public FrontendTest {
protected:
    void TearDown() override {
        refuse_cpu_tables = false;
        FrontendTest::TearDown();
    }
};

TEST_F(CpuRefused, GameAfterAnotherIsRefusedWithAMessage) {
    std::strcpy(rom_path, testrom_path("demo").c_str());
    ASSERT_EQ(game_start(), GAME_STARTED);
    game_end();

    z80_free_tables();
    refuse_cpu_tables = true;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const GameStart started = game_start();
    ::testing::internal::GetCapturedStdout();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(started, GAME_NO_CPU);
    EXPECT_NE(said.find("no memory for the emulated CPU"), std::string::npos) << said;
    EXPECT_EQ(hw_sound_paused.load(), 1) << "the output is stopped again";

    refuse_cpu_tables = false;
    ASSERT_EQ(game_start(), GAME_STARTED) << "the next start builds the tables";
    EXPECT_EQ(hw_sound_paused.load(), 0);
    game_end();
}

}  // namespace
