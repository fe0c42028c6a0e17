// Creation under memory exhaustion: this program replaces the global
// allocator with one that counts live blocks and can refuse the n-th request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/common/counting_allocator.h"

#include "sound/fm_a/fm_a.h"

using namespace counting_allocator;

namespace {

class FmAAllocation : public ::testing::Test {
  protected:
    void SetUp() override { fm_a_build_tables(3579545, 44100); }
    void TearDown() override { fail_at = -1; }
};

TEST_F(FmAAllocation, EveryFailedRequestYieldsNoChipAndLeaksNothing) {
    requests = 0;
    long before = live_blocks;
    FmAChip* chip = fm_a_create();
    long needed = requests;
    fm_a_destroy(chip);
    long leaked = live_blocks - before;
    ASSERT_NE(chip, nullptr);
    ASSERT_EQ(leaked, 0);
    ASSERT_GT(needed, 1);

    // the counts are taken around the call alone: the test framework
    // allocates too
    for (long n = 1; n <= needed; n++) {
        long live = live_blocks;
        requests = 0;
        fail_at = n;
        FmAChip* none = fm_a_create();
        fail_at = -1;
        long leaked = live_blocks - live;
        EXPECT_EQ(none, nullptr) << "request " << n;
        EXPECT_EQ(leaked, 0) << "request " << n;
    }
}

TEST_F(FmAAllocation, CreateAndDestroyAreLeakFree) {
    for (int i = 0; i < 3; i++) {
        long before = live_blocks;
        FmAChip* chip = fm_a_create();
        if (chip == nullptr) FAIL();
        fm_a_reset(chip);
        fm_a_load_patch_set(chip, 0);
        fm_a_write_register(chip, 0x0E, 0x3F);
        fm_a_write_register(chip, 0x20, 0x1F);
        int16_t a[64], b[64];
        int16_t* const pair[2] = {a, b};
        long during = live_blocks;
        fm_a_render(chip, pair, 64);
        long rendered = live_blocks - during;
        fm_a_destroy(chip);
        long leaked = live_blocks - before;
        EXPECT_EQ(rendered, 0); // rendering allocates nothing
        EXPECT_EQ(leaked, 0);
    }
}

} // namespace
