// The word-at-a-time memory and string routines against the C library, over
// every alignment and the length edges around whole words and blocks.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "handheld/hw_memory.h"

namespace {

constexpr size_t guard = 64;

// A buffer with guard bytes around the part under test, aligned so that
// offsets 0-7 give every alignment.
struct Arena {
    alignas(64) uint8_t bytes[2 * guard + 1024];
    explicit Arena(uint8_t fill) { std::memset(bytes, fill, sizeof bytes); }
    uint8_t* at(size_t offset) { return bytes + guard + offset; }
};

int sign(int v) { return (v > 0) - (v < 0); }

const size_t lengths[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 15,  16,  17,  23,
                          24, 31, 32, 33, 35, 39, 40, 47, 48, 63, 64, 65, 95, 127, 128, 129, 300};

TEST(HwMemory, MemsetWritesExactlyItsBytes) {
    for (size_t offset = 0; offset < 8; offset++)
        for (size_t n : lengths)
            for (int c : {0, 0xA5, 0x1FF, -1}) {
                Arena mine(0x11), theirs(0x11);
                void* result = tolvern::memset(mine.at(offset), c, n);
                std::memset(theirs.at(offset), c, n);
                ASSERT_EQ(result, mine.at(offset));
                ASSERT_EQ(std::memcmp(mine.bytes, theirs.bytes, sizeof mine.bytes), 0)
                    << "offset " << offset << " n " << n << " c " << c;
            }
}

TEST(HwMemory, StrlenAtEveryAlignmentAndTerminatorPosition) {
    for (size_t offset = 0; offset < 8; offset++)
        for (size_t n = 0; n < 70; n++) {
            Arena a(0);
            std::memset(a.at(offset), 'x', n);
            a.at(offset)[n] = 0;
            ASSERT_EQ(tolvern::strlen(reinterpret_cast<char*>(a.at(offset))), n) << offset << " " << n;
        }
    // Bytes above 127 are not terminators; nor are bytes in front of the string.
    Arena a(0);
    const char text[] = "\x80\xff\x01\x7f\xfe";
    std::memcpy(a.at(1), text, sizeof text);
    EXPECT_EQ(tolvern::strlen(reinterpret_cast<char*>(a.at(1))), 5u);
    EXPECT_EQ(tolvern::strlen(reinterpret_cast<char*>(a.at(6))), 0u);
}

TEST(HwMemory, ComparisonsReturnTheFirstByteDifference) {
    struct Case {
        const char* a;
        const char* b;
        size_t n;
        int strncmp_result;
    };
    const Case cases[] = {
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, 'c' - 'd'},
        {"abc", "abc", 10, 0},
        {"ab", "abc", 3, -'c'},
        {"\xe9", "A", 1, 0xE9 - 0x41},  // bytes above 127 sort as unsigned
        {"A", "\xe9", 1, 0x41 - 0xE9},
        {"", "", 5, 0},
        {"x", "y", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b << " " << c.n);
        EXPECT_EQ(tolvern::strncmp(c.a, c.b, c.n), c.strncmp_result);
        EXPECT_EQ(sign(tolvern::strncmp(c.a, c.b, c.n)), sign(std::strncmp(c.a, c.b, c.n)));
        EXPECT_EQ(sign(tolvern::strcmp(c.a, c.b)), sign(std::strcmp(c.a, c.b)));
    }
    EXPECT_EQ(tolvern::strcmp("\xe9", "A"), 0xE9 - 0x41);
    EXPECT_EQ(tolvern::strcmp("same", "same"), 0);
    EXPECT_EQ(tolvern::strcmp("", "a"), -'a');
}

TEST(HwMemory, MemcmpDoesNotStopAtZero) {
    const uint8_t a[] = {1, 0, 5, 9};
    const uint8_t b[] = {1, 0, 5, 7};
    EXPECT_EQ(tolvern::memcmp(a, b, 4), 2);
    EXPECT_EQ(tolvern::memcmp(a, b, 3), 0);
    EXPECT_EQ(tolvern::memcmp(a, b, 0), 0);
    EXPECT_EQ(tolvern::memcmp(b, a, 4), -2);
    for (size_t offset = 0; offset < 8; offset++)
        for (size_t n : lengths) {
            if (n == 0) continue;
            Arena x(0), y(0);
            for (size_t i = 0; i < n; i++) x.at(offset)[i] = y.at(offset)[i] = static_cast<uint8_t>(i * 37);
            ASSERT_EQ(tolvern::memcmp(x.at(offset), y.at(offset), n), 0);
            y.at(offset)[n - 1] ^= 0x80;
            int expected = x.at(offset)[n - 1] - y.at(offset)[n - 1];
            ASSERT_EQ(tolvern::memcmp(x.at(offset), y.at(offset), n), expected) << offset << " " << n;
        }
}

// Copies between every pair of alignments, apart and overlapping either way,
// as memmove would.
TEST(HwMemory, BlockCopyIsOverlapSafe) {
    for (size_t dst = 0; dst < 8; dst++)
        for (size_t src = 0; src < 8; src++)
            for (size_t n : lengths)
                for (size_t apart : {0, 1, 2, 3, 4, 5, 8, 13, 400}) {
                    Arena mine(0), theirs(0);
                    for (size_t i = 0; i < sizeof mine.bytes; i++)
                        mine.bytes[i] = theirs.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
                    // Source below the destination for even `apart`, above for odd.
                    size_t s = src + (apart % 2 ? apart : 0), d = dst + (apart % 2 ? 0 : apart);
                    void* result = tolvern::block_copy(mine.at(d), mine.at(s), n);
                    std::memmove(theirs.at(d), theirs.at(s), n);
                    ASSERT_EQ(result, mine.at(d));
                    ASSERT_EQ(std::memcmp(mine.bytes, theirs.bytes, sizeof mine.bytes), 0)
                        << "dst " << d << " src " << s << " n " << n;
                }
    uint8_t same[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(tolvern::block_move(same, same, 8), same);
    EXPECT_EQ(same[7], 8);
}

// Word reads never reach past the words that hold the first and the last
// byte: strings and sources that start right after or end right before an
// unreadable page, copied in both directions.
TEST(HwMemory, WordReadsStayInsideTheirWords) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    uint8_t* start = static_cast<uint8_t*>(map) + page;
    uint8_t* end = start + page;
    ASSERT_EQ(mprotect(start - page, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(end, page, PROT_NONE), 0);
    for (size_t n = 0; n < 40; n++) {
        for (size_t i = 0; i < page; i++) start[i] = static_cast<uint8_t>(i * 5 + 1);
        end[-1] = 0;
        std::memset(end - n - 1, 'y', n);
        ASSERT_EQ(tolvern::strlen(reinterpret_cast<char*>(end - n - 1)), n) << n;
        for (size_t shift = 0; shift < 4; shift++) {
            // Source at the end, destination below it: a forward copy.
            tolvern::block_copy(start + 64 + shift, end - n, n);
            ASSERT_EQ(std::memcmp(start + 64 + shift, end - n, n), 0) << n << " " << shift;
            // Source at the start, destination above it: a backward copy.
            tolvern::block_copy(start + 2048 + shift, start + shift, n);
            ASSERT_EQ(std::memcmp(start + 2048 + shift, start + shift, n), 0) << n << " " << shift;
        }
    }
    munmap(map, 3 * page);
}

TEST(HwMemory, FixedSizeCopiesAndClear) {
    alignas(4) uint8_t src[320], dst[330];
    for (int i = 0; i < 320; i++) src[i] = static_cast<uint8_t>(i + 1);
    using Copy = void (*)(void*, const void*);
    for (auto [copy, size] : {std::pair<Copy, int>{tolvern::copy_line_256, 256}, std::pair<Copy, int>{tolvern::copy_line_160, 160}}) {
        std::memset(dst, 0, sizeof dst);
        copy(dst, src);
        EXPECT_EQ(std::memcmp(dst, src, size), 0);
        EXPECT_EQ(dst[size], 0);
    }
    std::vector<uint32_t> screen(153600 / 4 + 1, 0xFFFFFFFF);
    tolvern::clear_screen_320x240(screen.data());
    EXPECT_EQ(std::count(screen.begin(), screen.end(), 0u), 153600 / 4);
    EXPECT_EQ(screen.back(), 0xFFFFFFFFu);
}

}  // namespace
