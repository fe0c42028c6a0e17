// Memory and string routines that work a 32-bit word at a time: alignment is
// dealt with once at the start, then whole words (or blocks of words) move.
// Built with -fno-tree-loop-distribute-patterns so that the compiler does not
// turn these loops back into calls of the routines they implement.
#include "handheld/hw_memory.h"

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "word shifts assume little-endian");

namespace tolvern {

namespace {

using Word = uint32_t __attribute__((__may_alias__));

bool aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3) == 0; }

Word* word_at(uint8_t* p) { return reinterpret_cast<Word*>(p); }
const Word* word_at(const uint8_t* p) { return reinterpret_cast<const Word*>(p); }

bool has_zero_byte(uint32_t v) { return ((v - 0x01010101u) & ~v & 0x80808080u) != 0; }

// Copies n words, source and destination aligned.
void copy_words(uint8_t*& d, const uint8_t*& s, int n) {
    for (int i = 0; i < n; i++) word_at(d)[i] = word_at(s)[i];
    d += 4 * n;
    s += 4 * n;
}

void copy_words_back(uint8_t*& d, const uint8_t*& s, int n) {
    d -= 4 * n;
    s -= 4 * n;
    for (int i = n - 1; i >= 0; i--) word_at(d)[i] = word_at(s)[i];
}

// The aligned tail shared by both directions: 32-byte blocks, one 16-byte
// block, 12-byte groups, one 8- or 4-byte move.
template <void (*copy)(uint8_t*&, const uint8_t*&, int)>
void copy_aligned_words(uint8_t*& d, const uint8_t*& s, size_t& n) {
    for (; n >= 32; n -= 32) copy(d, s, 8);
    if (n >= 16) {
        copy(d, s, 4);
        n -= 16;
    }
    for (; n >= 12; n -= 12) copy(d, s, 3);
    if (n >= 8) {
        copy(d, s, 2);
        n -= 8;
    } else if (n >= 4) {
        copy(d, s, 1);
        n -= 4;
    }
}

// Forward, destination aligned, source `k` bytes past a word boundary: each
// destination word is built from two neighbouring source words. The last
// source word read may extend past the end of the source (never past its
// word), hence no address sanitizing here.
__attribute__((no_sanitize("address"))) void copy_shifted(uint8_t*& d, const uint8_t*& s,
                                                         size_t& n) {
    const unsigned k = reinterpret_cast<uintptr_t>(s) & 3;
    const unsigned low = 8 * k, high = 32 - 8 * k;
    const uint8_t* as = s - k;
    uint32_t cur = *word_at(as);
    for (; n >= 4; n -= 4) {
        as += 4;
        uint32_t next = *word_at(as);
        *word_at(d) = (cur >> low) | (next << high);
        cur = next;
        d += 4;
        s += 4;
    }
}

__attribute__((no_sanitize("address"))) void copy_shifted_back(uint8_t*& d, const uint8_t*& s,
                                                              size_t& n) {
    const unsigned k = reinterpret_cast<uintptr_t>(s) & 3;
    const unsigned low = 8 * k, high = 32 - 8 * k;
    const uint8_t* as = s - k;
    uint32_t cur = *word_at(as);
    for (; n >= 4; n -= 4) {
        as -= 4;
        uint32_t prev = *word_at(as);
        d -= 4;
        *word_at(d) = (prev >> low) | (cur << high);
        cur = prev;
        s -= 4;
    }
}

void block_copy_forward(uint8_t* d, const uint8_t* s, size_t n) {
    if (n >= 4) {
        while (!aligned(d)) {
            *d++ = *s++;
            n--;
        }
        if (aligned(s))
            copy_aligned_words<copy_words>(d, s, n);
        else
            copy_shifted(d, s, n);
    }
    while (n--) *d++ = *s++;
}

// The mirror image: from the ends down, for a destination above the source.
void block_copy_backward(uint8_t* d, const uint8_t* s, size_t n) {
    d += n;
    s += n;
    if (n >= 4) {
        while (!aligned(d)) {
            *--d = *--s;
            n--;
        }
        if (aligned(s))
            copy_aligned_words<copy_words_back>(d, s, n);
        else
            copy_shifted_back(d, s, n);
    }
    while (n--) *--d = *--s;
}

void* block_copy_engine(void* dst, const void* src, size_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    if (s > d)
        block_copy_forward(d, s, n);
    else if (s < d)
        block_copy_backward(d, s, n);
    return dst;
}

// Stores of 32 bytes, eight words at a time; word-aligned pointers.
void copy_blocks(void* dst, const void* src, int blocks) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    for (int i = 0; i < blocks; i++) copy_words(d, s, 8);
}

}  // namespace

void* memset(void* p, int c, size_t n) {
    auto* d = static_cast<uint8_t*>(p);
    const auto byte = static_cast<uint8_t>(c);
    if (n < 8) {
        while (n--) *d++ = byte;
        return p;
    }
    const uint32_t w = byte * 0x01010101u;
    while (!aligned(d)) {
        *d++ = byte;
        n--;
    }
    for (; n >= 32; n -= 32, d += 32) {
        Word* q = word_at(d);
        q[0] = w, q[1] = w, q[2] = w, q[3] = w, q[4] = w, q[5] = w, q[6] = w, q[7] = w;
    }
    for (; n >= 8; n -= 8, d += 8) {
        word_at(d)[0] = w;
        word_at(d)[1] = w;
    }
    // The last 0 to 7 bytes: a jump into a run of byte stores.
    switch (n) {
    case 7: d[6] = byte; [[fallthrough]];
    case 6: d[5] = byte; [[fallthrough]];
    case 5: d[4] = byte; [[fallthrough]];
    case 4: d[3] = byte; [[fallthrough]];
    case 3: d[2] = byte; [[fallthrough]];
    case 2: d[1] = byte; [[fallthrough]];
    case 1: d[0] = byte; [[fallthrough]];
    default: break;
    }
    return p;
}

// Reads whole aligned words, never one past the word that holds the
// terminator; that word may extend past the string, hence no address
// sanitizing here.
__attribute__((no_sanitize("address"))) size_t strlen(const char* s) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(s);
    const unsigned skip = address & 3;
    const Word* w = reinterpret_cast<const Word*>(address - skip);
    uint32_t v = *w;
    if (skip) v |= (1u << (8 * skip)) - 1;  // the bytes in front of s count as nonzero
    size_t length = 0 - static_cast<size_t>(skip);
    while (!has_zero_byte(v)) {
        length += 4;
        v = *++w;
    }
    for (; v & 0xFF; v >>= 8) length++;
    return length;
}

int strncmp(const char* a, const char* b, size_t n) {
    if (n == 0) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (; --n && *p == *q && *p; p++, q++) {
    }
    return *p - *q;
}

int memcmp(const void* a, const void* b, size_t n) {
    if (n == 0) return 0;
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    for (; --n && *p == *q; p++, q++) {
    }
    return *p - *q;
}

int strcmp(const char* a, const char* b) {
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (; *p == *q && *p; p++, q++) {
    }
    return *p - *q;
}

void* block_copy(void* dst, const void* src, size_t n) { return block_copy_engine(dst, src, n); }
void* block_move(void* dst, const void* src, size_t n) { return block_copy_engine(dst, src, n); }

void copy_line_256(void* dst, const void* src) { copy_blocks(dst, src, 256 / 32); }
void copy_line_160(void* dst, const void* src) { copy_blocks(dst, src, 160 / 32); }

void clear_screen_320x240(void* dst) {
    auto* d = static_cast<uint8_t*>(dst);
    for (int i = 0; i < 153600 / 32; i++, d += 32)
        for (int j = 0; j < 8; j++) word_at(d)[j] = 0;
}

}  // namespace tolvern
