// Counting passes by bytes; counters hold word offsets (2 words per pair).
#include "radix.h"

#include <array>

const std::uint32_t* byte_radix(int n, const std::uint32_t* keys, std::span<std::uint32_t> work,
                                int passes) {
  if (passes < 1 || passes > 4 || n < 0) return nullptr;
  const std::size_t words = static_cast<std::size_t>(n) * 2;
  if (work.size() < words * 2) return nullptr;
  std::uint32_t* a = work.data();
  std::uint32_t* b = a + words;
  for (int i = 0; i < n; i++) {
    a[2 * i] = keys[i];
    a[2 * i + 1] = static_cast<std::uint32_t>(i);
  }
  std::array<std::uint32_t, 256> counter;
  for (int p = 0; p < passes; p++) {
    const std::uint32_t* src = (p & 1) ? b : a;
    std::uint32_t* dst = (p & 1) ? a : b;
    const int shift = 8 * p;
    counter.fill(0);
    for (int i = 0; i < n; i++) counter[(src[2 * i] >> shift) & 255] += 2;
    std::uint32_t total = 0;
    for (auto& c : counter) c = total += c;
    // Last to first into the last free place of each bucket keeps equal keys in order.
    for (int i = n - 1; i >= 0; i--) {
      std::uint32_t& c = counter[(src[2 * i] >> shift) & 255];
      c -= 2;
      dst[c] = src[2 * i];
      dst[c + 1] = src[2 * i + 1];
    }
  }
  return (passes & 1) ? b : a;
}
