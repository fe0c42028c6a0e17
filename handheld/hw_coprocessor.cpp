// The second processor core: code loaded at the start of its memory and a
// command queue shared with the program running on it. The queue's header
// lies at byte 0x100FA0 of that memory, its 1000 entries at 0x100000.
#include "handheld/hw_coprocessor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handheld/hw_regs.h"

namespace {

constexpr uint32_t queue_array = 0x100000;
constexpr uint32_t queue_header = 0x100FA0;
constexpr uint32_t queue_capacity = 1000;

// Header words, 32-bit little-endian.
enum QueueWord { WRITE_POS, READ_POS, PENDING, CAPACITY, ARRAY_MAIN, ARRAY_SECOND };

volatile uint32_t* queue_word(QueueWord w) {
    return reinterpret_cast<volatile uint32_t*>(hw_coprocessor_mem + queue_header) + w;
}

volatile uint32_t* queue_entries() {
    return reinterpret_cast<volatile uint32_t*>(hw_coprocessor_mem + queue_array);
}

// Holds the core, copies its code, empties the queue and lets it run.
void coprocessor_start(const void* code, size_t bytes) {
    hw_reg_write(0x3B48, 0x83);
    hw_reg_write(0x3B40, 0);
    hw_reg_write(0x3B42, 0);
    hw_reg_write(0x3B44, 0xFFFF);
    hw_reg_write(0x3B46, 0xFFFF);
    hw_reg_set_bits(0x904, 1);
    if (bytes > HW_COPROCESSOR_BYTES) bytes = HW_COPROCESSOR_BYTES;  // never past the mapping
    std::memcpy(hw_coprocessor_mem, code, bytes);
    *queue_word(PENDING) = 0;
    *queue_word(READ_POS) = 0;
    *queue_word(WRITE_POS) = 0;
    *queue_word(CAPACITY) = queue_capacity;
    *queue_word(ARRAY_MAIN) =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hw_coprocessor_mem + queue_array));
    *queue_word(ARRAY_SECOND) = queue_array;
    for (uint32_t i = 0; i < queue_capacity; i++) queue_entries()[i] = 0;
    hw_reg_write(0x3B48, 3);
}

}  // namespace

void hw_coprocessor_hold(int hold) {
    if (hold)
        hw_reg_clear_bits(0x904, 1);
    else
        hw_reg_set_bits(0x904, 1);
}

void hw_coprocessor_upload(const uint32_t* code, int words) {
    coprocessor_start(code, words > 0 ? static_cast<size_t>(words) * 4 : 0);
}

void hw_coprocessor_load_file(const char* path, long offset, int size) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return;
    void* code = size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
    if (!code) {
        std::fclose(file);
        return;
    }
    size_t got = 0;
    if (std::fseek(file, offset, SEEK_SET) == 0) got = std::fread(code, 1, size, file);
    coprocessor_start(code, got);
    std::free(code);
    std::fclose(file);
}

void hw_coprocessor_post(int value) {
    while (*queue_word(PENDING) == *queue_word(CAPACITY)) {
    }
    uint32_t pos = *queue_word(WRITE_POS) + 1;
    if (pos >= queue_capacity) pos = 0;
    *queue_word(WRITE_POS) = pos;
    queue_entries()[pos] = static_cast<uint32_t>(value);
    *queue_word(PENDING) = *queue_word(PENDING) + 1;
}

void hw_coprocessor_wait_idle() {
    while (*queue_word(PENDING) != 0) {
    }
}
