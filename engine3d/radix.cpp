// Counting passes by bytes; counters hold word offsets (2 words per pair).
#include "radix.h"

#include <array>
#include <utility>

const std::uint32_t* byte_radix(int n, const std::uint32_t* keys, std::span<std::uint32_t> work,
                                int passes) {
  if (passes < 1 || passes > 4 || n < 0) return nullptr;
  const std::size_t words = static_cast<std::size_t>(n) * 2;
  if (work.size() < words * 2) return nullptr;
  std::uint32_t* src = work.data();
  std::uint32_t* dst = src + words;
  // All the passes' counters in one read of the keys.
  std::array<std::array<std::uint32_t, 256>, 4> counter{};
  for (int i = 0; i < n; i++) {
    const std::uint32_t k = keys[i];
    src[2 * i] = k;
    src[2 * i + 1] = static_cast<std::uint32_t>(i);
    for (int p = 0; p < passes; p++) counter[p][(k >> (8 * p)) & 255] += 2;
  }
  for (int p = 0; p < passes; p++) {
    const int shift = 8 * p;
    std::array<std::uint32_t, 256>& c = counter[p];
    // A pass whose byte is the same in every key would keep the order: skipped.
    if (n > 0 && c[(src[0] >> shift) & 255] == words) continue;
    std::uint32_t total = 0;
    for (auto& x : c) x = total += x;
    // Last to first into the last free place of each bucket keeps equal keys in order.
    for (int i = n - 1; i >= 0; i--) {
      std::uint32_t& at = c[(src[2 * i] >> shift) & 255];
      at -= 2;
      dst[at] = src[2 * i];
      dst[at + 1] = src[2 * i + 1];
    }
    std::swap(src, dst);
  }
  return src;
}
