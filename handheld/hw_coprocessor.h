// The second processor core: its memory and a command queue shared with the
// program that runs on it.
#pragma once

#include <cstdint>

// Mapping of the second core's memory (physical 0x3000000, 0xDA4000 bytes).
extern uint8_t* hw_coprocessor_mem;

// Holds (nonzero) or releases the second core.
void hw_coprocessor_hold(int hold);
// Loads `words` words of code at the start of its memory, empties the queue
// and lets the core run.
void hw_coprocessor_upload(const uint32_t* code, int words);
// The same with `size` bytes read from a file at `offset`.
void hw_coprocessor_load_file(const char* path, long offset, int size);
// Queues one entry, waiting while the queue is full.
void hw_coprocessor_post(int value);
void hw_coprocessor_wait_idle();
