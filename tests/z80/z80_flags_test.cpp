// The flag tables against an independent computation from plain integer
// arithmetic, every entry of the two 128 KB tables included.
#include <gtest/gtest.h>

#include <bit>

#include "z80/z80_internal.h"

namespace {

// Expects v already cut to a byte. Bits 7, 5 and 3 are copied from it and 0x40 stands for zero, so
// 0xA8 gives 0xA8 and 0 gives 0x40.
uint8_t sign_zero_yx(int v) {
    return (v == 0 ? 0x40 : v & 0x80) | (v & 0x28);
}

// Flags of o + operand + carry, from the sum itself.
uint8_t add_flags(int o, int operand, int carry) {
    // Left unmasked so that a carry out of bit 7 still shows as a sum above 255.
    int sum = o + operand + carry;
    int signed_sum = static_cast<int8_t>(o) + static_cast<int8_t>(operand) + carry;
    return sign_zero_yx(sum & 0xFF) | (((o & 15) + (operand & 15) + carry) > 15 ? 0x10 : 0) |
           (signed_sum < -128 || signed_sum > 127 ? 0x04 : 0) | (sum > 255 ? 0x01 : 0);
}

// For 0 - 0 with carry the difference is -1: the byte 0xFF gives 0xA8, N adds 0x02, the borrows
// out of bits 3 and 7 add 0x10 and 0x01, and -1 fits a signed byte, so the result is 0xBB.
uint8_t sub_flags(int o, int operand, int carry) {
    int difference = o - operand - carry;
    int signed_difference = static_cast<int8_t>(o) - static_cast<int8_t>(operand) - carry;
    return sign_zero_yx(difference & 0xFF) | 0x02 |
           (((o & 15) - (operand & 15) - carry) < 0 ? 0x10 : 0) |
           (signed_difference < -128 || signed_difference > 127 ? 0x04 : 0) |
           (difference < 0 ? 0x01 : 0);
}

class FlagTables : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(z80_init(0, 0, nullptr, nullptr)); }
};

TEST_F(FlagTables, AddAndSubtractTablesMatchArithmeticForEveryIndex) {
    int mismatches = 0;
    for (int carry = 0; carry < 2; carry++) {
        for (int o = 0; o < 256; o++) {
            for (int operand = 0; operand < 256; operand++) {
                // The low byte of an index is the result, not the operand: 0x7F + 1 is looked up
                // at 0x7F80. For a fixed carry and o, the 256 operands give 256 different results,
                // so the loops reach every entry.
                int index_add = carry << 16 | o << 8 | ((o + operand + carry) & 0xFF);
                int index_sub = carry << 16 | o << 8 | ((o - operand - carry) & 0xFF);
                // The counter only moves on a mismatch. Both tables share it, and the first four
                // are reported one by one.
                if (z80_flags_add[index_add] != add_flags(o, operand, carry) && ++mismatches < 5)
                    ADD_FAILURE() << "add c=" << carry << " o=" << o << " v=" << operand;
                if (z80_flags_sub[index_sub] != sub_flags(o, operand, carry) && ++mismatches < 5)
                    ADD_FAILURE() << "sub c=" << carry << " o=" << o << " v=" << operand;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(FlagTables, ByteTablesMatchTheirRules) {
    for (int v = 0; v < 256; v++) {
        SCOPED_TRACE(v);
        bool even = std::popcount(static_cast<unsigned>(v)) % 2 == 0;
        EXPECT_EQ(z80_flags_sz[v], sign_zero_yx(v));
        EXPECT_EQ(z80_flags_sz_bit[v], sign_zero_yx(v) | (v == 0 ? 0x04 : 0));
        EXPECT_EQ(z80_flags_szp[v], sign_zero_yx(v) | (even ? 0x04 : 0));
        // INC and DEC are additions and subtractions of 1 without the carry.
        EXPECT_EQ(z80_flags_inc[v], add_flags((v - 1) & 0xFF, 1, 0) & ~0x01);
        // The index is the value after the DEC, so the operand is rebuilt as v + 1. For v = 0xFF
        // that is 0 - 1, whose borrow is masked off: 0xBB becomes 0xBA.
        EXPECT_EQ(z80_flags_dec[v], sub_flags((v + 1) & 0xFF, 1, 0) & ~0x01);
    }
}

TEST_F(FlagTables, KnownRows) {
    struct Row {
        const uint8_t* table;
        int index;
        uint8_t flags;
    };
    // Built inside the test because the table pointers are valid only after SetUp.
    const Row rows[] = {
        {z80_flags_add, 0x7F << 8 | 0x80, 0x94}, // 0x7F + 1: S, H, V
        {z80_flags_add, 0xFF << 8 | 0x00, 0x51}, // 0xFF + 1: Z, H, C
        {z80_flags_sub, 0x80 << 8 | 0x7F, 0x3E}, // 0x80 - 1: bits 5 and 3, H, V, N
        {z80_flags_sub, 1 << 16 | 0x00FF, 0xBB}, // 0 - 0 - carry
        {z80_flags_inc, 0x80, 0x94},
        {z80_flags_dec, 0x7F, 0x3E},
        {z80_flags_szp, 0x00, 0x44},
        {z80_flags_sz_bit, 0x00, 0x44},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.table[row.index], row.flags) << row.index;
}

TEST_F(FlagTables, LaterInitReusesTheLargeTablesAndFreeingRebuildsThem) {
    uint8_t* add = z80_flags_add;
    ASSERT_TRUE(z80_init(0, 0, nullptr, nullptr));
    // The same address shows that the second call did not allocate again.
    EXPECT_EQ(z80_flags_add, add);
    z80_free_tables();
    EXPECT_EQ(z80_flags_add, nullptr);
    EXPECT_EQ(z80_flags_sub, nullptr);
    ASSERT_TRUE(z80_init(0, 0, nullptr, nullptr));
    EXPECT_EQ(z80_flags_add[0x7F80], 0x94);
    EXPECT_EQ(z80_flags_sub[0x1'00FF], 0xBB);
}

} // namespace
