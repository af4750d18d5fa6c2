// Counting passes by bytes; counters hold word offsets (2 words per pair).
// Any stable order by the low bytes is the same order, so a frame's keys,
// which mostly lie within a few thousand of each other, are sorted in one
// counting pass over their range when that is short.
#include "radix.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::uint32_t RANGE = 16384;  // buckets of the one-pass sort
std::array<std::uint32_t, RANGE> range_counter;

// One stable counting pass from the keys themselves into dst, by bucket(key).
template <class Bucket>
void first_pass(int n, const std::uint32_t* keys, std::uint32_t* counter, std::uint32_t* dst, Bucket bucket) {
  // Key and slot in locals: the stores into dst could otherwise alias them.
  for (int i = n - 1; i >= 0; i--) {
    const std::uint32_t k = keys[i];
    std::uint32_t* c = &counter[bucket(k)];
    const std::uint32_t at = *c - 2;
    *c = at;
    dst[at] = k;
    dst[at + 1] = static_cast<std::uint32_t>(i);
  }
}

// A stable counting sort into dst over buckets 0..span−1; returns dst.
template <class Bucket>
const std::uint32_t* counting_sort(int n, const std::uint32_t* keys, std::uint32_t* dst, std::uint32_t span,
                                   Bucket bucket) {
  std::fill(range_counter.begin(), range_counter.begin() + span, 0u);
  for (int i = 0; i < n; i++) range_counter[bucket(keys[i])] += 2;
  std::uint32_t total = 0;
  for (std::uint32_t b = 0; b < span; b++) range_counter[b] = total += range_counter[b];
  first_pass(n, keys, range_counter.data(), dst, bucket);
  return dst;
}

}  // namespace

const std::uint32_t* byte_radix(int n, const std::uint32_t* keys, std::span<std::uint32_t> work,
                                int passes) {
  if (passes < 1 || passes > 4 || n < 0) return nullptr;
  const std::size_t words = static_cast<std::size_t>(n) * 2;
  if (work.size() < words * 2) return nullptr;
  std::uint32_t* src = work.data();
  std::uint32_t* dst = src + words;
  if (n == 0) return src;
  const std::uint32_t mask = passes == 4 ? 0xffffffffu : (1u << (8 * passes)) - 1;
  // Depth keys of a frame lie close together: then one counting pass over
  // their range does. Negative keys (front to back) lie in the top half of
  // the sorted bits, the others in the bottom half: each half has its range,
  // and the top half's buckets follow the bottom half's.
  std::uint32_t lo = keys[0] & mask, hi = lo;
  for (int i = 1; i < n; i++) {
    const std::uint32_t k = keys[i] & mask;
    lo = std::min(lo, k);
    hi = std::max(hi, k);
  }
  if (hi - lo < RANGE && hi - lo <= words) {
    return counting_sort(n, keys, dst, hi - lo + 1, [=](std::uint32_t k) { return (k & mask) - lo; });
  }
  const std::uint32_t half = (mask >> 1) + 1;
  std::uint32_t top_lo = mask, bottom_hi = 0;
  for (int i = 0; i < n; i++) {
    const std::uint32_t k = keys[i] & mask;
    if (k >= half) {
      top_lo = std::min(top_lo, k);
    } else {
      bottom_hi = std::max(bottom_hi, k);
    }
  }
  if (lo < half && hi >= half) {
    const std::uint32_t bottom = bottom_hi - lo + 1, top = hi - top_lo + 1;
    if (bottom <= RANGE && top <= RANGE - bottom && bottom + top <= words) {
      const std::uint32_t top_base = bottom - top_lo;  // wraps: bucket = k − top_lo + bottom
      return counting_sort(n, keys, dst, bottom + top, [=](std::uint32_t key) {
        const std::uint32_t k = key & mask;
        return k >= half ? k + top_base : k - lo;
      });
    }
  }
  // All the passes' counters in one read of the keys.
  std::array<std::array<std::uint32_t, 256>, 4> counter{};
  for (int i = 0; i < n; i++) {
    const std::uint32_t k = keys[i];
    for (int p = 0; p < passes; p++) counter[p][(k >> (8 * p)) & 255] += 2;
  }
  bool sorted = false;  // the pairs are in src
  for (int p = 0; p < passes; p++) {
    const int shift = 8 * p;
    std::array<std::uint32_t, 256>& c = counter[p];
    // A pass whose byte is the same in every key would keep the order: skipped.
    if (c[(keys[0] >> shift) & 255] == words) continue;
    std::uint32_t total = 0;
    for (auto& x : c) x = total += x;
    if (!sorted) {
      // The first pass reads the keys, not a copy of them.
      first_pass(n, keys, c.data(), dst, [=](std::uint32_t k) { return (k >> shift) & 255; });
      sorted = true;
    } else {
      for (int i = n - 1; i >= 0; i--) {
        std::uint32_t& at = c[(src[2 * i] >> shift) & 255];
        at -= 2;
        dst[at] = src[2 * i];
        dst[at + 1] = src[2 * i + 1];
      }
    }
    std::swap(src, dst);
  }
  if (!sorted) {
    for (int i = 0; i < n; i++) {
      src[2 * i] = keys[i];
      src[2 * i + 1] = static_cast<std::uint32_t>(i);
    }
  }
  return src;
}
