// On the handheld the program's own memory and string routines take the
// place of the C library's, for the program and for the libraries it links.
#include <cstddef>

#include "handheld/hw_memory.h"

extern "C" {

void* memset(void* p, int c, size_t n) { return tolvern::memset(p, c, n); }
size_t strlen(const char* s) { return tolvern::strlen(s); }
int strncmp(const char* a, const char* b, size_t n) { return tolvern::strncmp(a, b, n); }
int memcmp(const void* a, const void* b, size_t n) { return tolvern::memcmp(a, b, n); }
int strcmp(const char* a, const char* b) { return tolvern::strcmp(a, b); }

}
