// The square-root table and the per-polygon offsets of the bump-mapping fillers.
#include <cstdint>

#include "fixed.h"
#include "rasterizer.h"
#include "span_kernel.h"

std::int32_t zel_sqrt_table[4096];

void zel_calc_sqrt() {
  // Group g covers g² ≤ i < (g + 1)², interpolating linearly from 256 g.
  for (int g = 0; g < 64; ++g) {
    const int slope = 65536 / (2 * g + 1);
    for (int k = 0; k <= 2 * g; ++k) zel_sqrt_table[g * g + k] = 256 * g + ((k * slope) >> 8);
  }
}

int zel_sqrt(int n, int* exponent) {
  int e = 0;
  while (n > 4095) {
    n >>= 6;
    e += 3;
  }
  if (exponent != nullptr) *exponent = n < 0 ? 0 : e;
  return n < 0 ? 0 : zel_sqrt_table[n];  // no root of a negative number: 0
}

namespace zel_span {

BumpOffsets bump_offsets(std::int32_t du, std::int32_t dv) {
  // du² + dv² past 2^31 − 1 (steps beyond about 181 texels per pixel) has no
  // 32-bit value: such a polygon is minified so far that its heights are
  // noise, and it gets no offsets.
  const std::int64_t sum = std::int64_t{du} * du + std::int64_t{dv} * dv;
  if (sum > INT32_MAX) return {};
  int e = 0;
  const std::int32_t r = zel_sqrt(static_cast<std::int32_t>(sum) >> 8, &e);
  if (r == 0) return {};
  // Shifts of the two's-complement value; for e > 0 the length grows by 4^e.
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(du) << (13 + e)) / r,
          static_cast<std::int32_t>(static_cast<std::uint32_t>(dv) << (13 + e)) / r};
}

BumpOffsets perspective_bump_offsets(int depth_word) {
  // The texture coordinates at both ends of the middle row, divided back by
  // depth, give the row's texture-space direction; the offsets then follow
  // as for the affine fillers. No usable row (no width, no positive depth):
  // no offsets.
  const zel_edge& l = zel_left_edges[zel_middle_row];
  const zel_edge& r = zel_right_edges[zel_middle_row];
  const std::int32_t width = zel_setup::middle_width(l, r, zel_fixed::kVertexBits);  // 8.8 pixels
  const float lw = l.f(depth_word), rw = r.f(depth_word);
  if (width <= 0 || !(lw > 0.0f && rw > 0.0f)) return {};
  const float scale = zel_fixed::kVertexScale / static_cast<float>(width);
  const std::int32_t du = zel_fixed::trunc((l.f(1) / lw - r.f(1) / rw) * scale);
  const std::int32_t dv = zel_fixed::trunc((l.f(2) / lw - r.f(2) / rw) * scale);
  return bump_offsets(du, dv);
}

}  // namespace zel_span
