// The program's own memory and string routines, with the standard meaning,
// working a word at a time. The host build uses the C library's; these are
// kept under the project's namespace so that they can be checked against it.
#pragma once

#include <cstddef>

namespace tolvern {

void* memset(void* p, int c, size_t n);
size_t strlen(const char* s);
// The comparisons return the difference of the first differing pair of
// bytes, each taken as unsigned, or 0.
int strncmp(const char* a, const char* b, size_t n);
int memcmp(const void* a, const void* b, size_t n);
int strcmp(const char* a, const char* b);

// Overlap-safe copies (two entries of one engine).
void* block_copy(void* dst, const void* src, size_t n);
void* block_move(void* dst, const void* src, size_t n);
// Fixed-size copies and clear; word-aligned pointers only.
void copy_line_256(void* dst, const void* src);
void copy_line_160(void* dst, const void* src);
void clear_screen_320x240(void* dst);

}  // namespace tolvern
