#pragma once
// Stable byte radix sort of (key, index) pairs.
#include <cstdint>
#include <span>

// Sorts the indices 0..n−1 by the low passes bytes of keys[i], least
// significant byte first, equal keys in index order. work: two buffers of n
// pairs (4·n words). Returns the sorted pairs (key, index), 2·n words inside
// work; null when passes is not 1..4, n < 0 or work is too small.
const std::uint32_t* byte_radix(int n, const std::uint32_t* keys, std::span<std::uint32_t> work,
                                int passes);
