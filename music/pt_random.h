#pragma once
// The replay routine's own random numbers: the sequence glibc's rand() gives,
// kept here so that the random waveform is the same on every platform (other
// C libraries have other generators).
//
// glibc's TYPE_3 additive feedback generator: 34 words of state, each new
// word the wrapping 32-bit sum of the words 31 and 3 back; the result is the
// new word shifted right by one (0 to 2^31 - 1). Seeding fills the first 31
// words with 16807^i * seed mod 2^31 - 1 and throws away the first 310 results.
#include <cstdint>

// Starts the sequence over as srand(seed) does. Before any call the sequence
// is that of seed 1, as a C program's rand() before srand.
void pt_random_seed(uint32_t seed);
// The next number, as rand() would give it: 0 to 2147483647.
int32_t pt_random();
