// Chips under memory exhaustion and repeated creation: this program replaces
// the global allocator with one that counts live blocks and can refuse the
// n-th request.
#include <cstdlib>
#include <new>

#include "tests/common/counting_allocator.h"

#include "tests/fm_b/fm_b_test_util.h"

using namespace counting_allocator;

namespace {

class FmBAllocation : public ::testing::Test {
protected:
    void TearDown() override {
        fail_at = -1;
        fm_b_shutdown();
    }
};

TEST_F(FmBAllocation, AChipThatCannotBeAllocatedLeavesNoChips) {
    for (int failing = 1; failing <= 3; failing++) {
        const long before = live_blocks;
        requests = 0;
        fail_at = failing;
        EXPECT_EQ(fm_b_init(3, CHIP_CLOCK, 22050), -1) << failing;
        fail_at = -1;
        EXPECT_EQ(live_blocks, before) << failing;
        EXPECT_EQ(fm_b_chip_count, 0);
        EXPECT_EQ(fm_b_table_users, 0);
        for (FmBChip* chip : fm_b_chips) EXPECT_EQ(chip, nullptr);
        // Nothing is dispatched to the missing chips.
        fm_b_reset(0);
        fm_b_write_port(0, 0, 0x30);
        fm_b_write_port(0, 1, 0x10);
        int16_t a[4] = {1, 1, 1, 1}, b[4] = {1, 1, 1, 1};
        int16_t* pair[2] = {a, b};
        fm_b_render(0, pair, 4);
        EXPECT_EQ(a[0], 1);
        // The next start works.
        ASSERT_EQ(fm_b_init(3, CHIP_CLOCK, 22050), 0) << failing;
        fm_b_shutdown();
    }
}

TEST_F(FmBAllocation, ThousandCreateDestroyCyclesLeaveNoMemoryBehind) {
    const long before = live_blocks;
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(fm_b_init(2, CHIP_CLOCK, 22050), 0);
        fm_b_reset(0);
        fm_b_write_port(0, 0, 0x30);
        fm_b_write_port(0, 1, 0x1F);
        fm_b_write_port(0, 0, 0x0E);
        fm_b_write_port(0, 1, 0x3F);
        int16_t a[64], b[64];
        int16_t* pair[2] = {a, b};
        fm_b_render(0, pair, 64);
        ASSERT_EQ(live_blocks, before + 2);
        fm_b_shutdown();
        ASSERT_EQ(live_blocks, before) << "cycle " << i;
    }
    EXPECT_EQ(fm_b_table_users, 0);
}

} // namespace
