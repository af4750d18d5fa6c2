#pragma once
// Triangles set up eight at a time, one per vector lane: the eight-lane forms
// of every stage in stages.h, one after another, so that zel_poly's checks,
// the order of the vertices, the three edges, the walker's checks, the middle
// row and the texture gradients take a few vector instructions for all
// eight. Level avx2; at level sse2 the four-lane forms fill a batch in two
// halves. Internal to the rasterizer.
#include <cstdint>

#include "stages.h"

namespace zel_setup {

inline constexpr int kBatchLanes = 8;

// Eight triangles set up; index l is triangle l.
struct Batch {
  alignas(32) std::int32_t top[kBatchLanes], bottom[kBatchLanes];  // rows, clipped as zel_poly clips them
  alignas(32) std::int32_t first[3][kBatchLanes], end[3][kBatchLanes];
  alignas(32) std::int32_t value[5][3][kBatchLanes], step[5][3][kBatchLanes];
  int drawable;   // bit l: triangle l passes zel_poly's checks
  int long_left;  // bit l: its long edge bounds the rows on the left
  int covered[3];  // bit l of covered[e]: edge e of triangle l writes a row
  int valid;  // bit l: the edges cover the rows as the walker needs
  alignas(32) std::int32_t split[kBatchLanes];  // where the short edges meet
  alignas(32) std::int32_t left_middle[5][kBatchLanes], right_middle[5][kBatchLanes];  // words at the middle row
  // With two texture coordinates: their change per pixel, as the row filler
  // measures it on the middle row.
  alignas(32) std::int32_t gradient[2][kBatchLanes];
};

// One triangle of a batch, read as the triangle walker reads TriangleEdges.
struct BatchLane {
  const Batch& b;
  int l;
  int first_row(int e) const { return b.first[e][l]; }
  int end_row(int e) const { return b.end[e][l]; }
  std::int32_t word(int j, int e) const { return b.value[j][e][l]; }
  std::int32_t word_step(int j, int e) const { return b.step[j][e][l]; }
  float depth(int) const { return 0.0f; }
  float depth_step(int) const { return 0.0f; }
  int edges() const {
    return ((b.covered[0] >> l) & 1) | ((b.covered[1] >> l) & 1) << 1 | ((b.covered[2] >> l) & 1) << 2;
  }
  static constexpr bool kChecked = true;
  static constexpr bool kGradients = true;
  std::uint32_t gradient(int c) const { return static_cast<std::uint32_t>(b.gradient[c][l]); }
  bool valid() const { return (b.valid >> l) & 1; }
  int split_row() const { return b.split[l]; }
  template <int N>
  void middle(zel_edge& left, zel_edge& right) const {
    for (int j = 0; j < N; ++j) left.word[j] = b.left_middle[j][l], right.word[j] = b.right_middle[j][l];
  }
};

#if SYKSY_SIMD_SSE2
// Sets up the triangles t[0..count) (count 1..4; each three vertices in a
// row, or null) into lanes at..at + 3 of b (at 0 or 4), as setup8 does. A
// call of its own: inlined twice into the batch, it made the WebAssembly
// slower.
template <int Words>
[[gnu::noinline]] inline void setup4(const zel_vtx* const* t, int count, Batch& b, int at) {
  constexpr int N = integer_words(Words);
  constexpr bool high = nth_word(Words, N - 1) >= 4;
  static const zel_vtx kNone[3] = {};
  const zel_vtx* p[4];
  int present = 0;
  for (int l = 0; l < 4; ++l) {
    const bool here = l < count && t[l] != nullptr;
    p[l] = here ? t[l] : kNone;
    present |= here << l;
  }
  Corners4 corner;
  for (int c = 0; c < 3; ++c) {
    const zel_vtx* q[4] = {p[0] + c, p[1] + c, p[2] + c, p[3] + c};
    transpose4(q, corner[c], high);
  }
  // The first half sets the masks, the second adds its bits.
  const auto bits = [at](int& to, int lanes) __attribute__((always_inline)) {
    to = at == 0 ? lanes : (to & 15) | lanes << at;
  };

  const Box4 box = triangles_box4(corner);
  store(b.top + at, box.top);
  store(b.bottom + at, box.bottom);
  bits(b.drawable, box.inside & present);

  VertexOrder4 v;
  order_vertices4<Words>(corner, v);
  bits(b.long_left, lane_bits(v.long_left));

  EdgeLanes4<N> e[3];
  edge4<Words>(v.top, v.bottom, e[0]);
  edge4<Words>(v.top, v.middle, e[1]);
  edge4<Words>(v.middle, v.bottom, e[2]);
  for (int k = 0; k < 3; ++k) {
    store(b.first[k] + at, e[k].first);
    store(b.end[k] + at, e[k].end);
    for (int j = 0; j < N; ++j) store(b.value[j][k] + at, e[k].value[j]), store(b.step[j][k] + at, e[k].step[j]);
    bits(b.covered[k], lane_bits(e[k].writes));
  }

  __m128i split;
  bits(b.valid, lane_bits(rows_meet4(e, box.top, box.bottom, split)));
  store(b.split + at, split);
  __m128i left[N], right[N];
  middle_words4(e, box.top, box.bottom, split, v.long_left, left, right);
  for (int j = 0; j < N; ++j) store(b.left_middle[j] + at, left[j]), store(b.right_middle[j] + at, right[j]);

  if constexpr (N >= 3) {
    __m128i gradient[2];
    texture_gradients4(left, right, gradient);
    for (int c = 0; c < 2; ++c) store(b.gradient[c] + at, gradient[c]);
  }
}
#endif

#if SYKSY_SIMD_AVX2
// Sets up the triangles t[0..count) (count 1..8; each three vertices in a
// row, or null) for the attribute list Words, without a depth word.
template <int Words>
SYKSY_TARGET_AVX2 inline void setup8(const zel_vtx* const* t, int count, Batch& b) {
  constexpr int N = integer_words(Words);
  static const zel_vtx kNone[3] = {};
  const zel_vtx* p[kBatchLanes];
  int present = 0;
  for (int l = 0; l < kBatchLanes; ++l) {
    const bool here = l < count && t[l] != nullptr;
    p[l] = here ? t[l] : kNone;
    present |= here << l;
  }
  Corners8 corner;
  for (int c = 0; c < 3; ++c) {
    const zel_vtx* q[kBatchLanes];
    for (int l = 0; l < kBatchLanes; ++l) q[l] = p[l] + c;
    transpose8(q, corner[c]);
  }

  const Box8 box = triangle_box8(corner);
  store(b.top, box.top);
  store(b.bottom, box.bottom);
  b.drawable = box.inside & present;

  VertexOrder8 v;
  order_vertices8<Words>(corner, v);
  b.long_left = lane_bits(v.long_left);

  EdgeLanes8<N> e[3];
  edge8<Words>(v.top, v.bottom, e[0]);
  edge8<Words>(v.top, v.middle, e[1]);
  edge8<Words>(v.middle, v.bottom, e[2]);
  for (int k = 0; k < 3; ++k) {
    store(b.first[k], e[k].first);
    store(b.end[k], e[k].end);
    for (int j = 0; j < N; ++j) store(b.value[j][k], e[k].value[j]), store(b.step[j][k], e[k].step[j]);
    b.covered[k] = lane_bits(e[k].writes);
  }

  __m256i split;
  b.valid = lane_bits(rows_meet8(e, box.top, box.bottom, split));
  store(b.split, split);
  __m256i left[N], right[N];
  middle_words8(e, box.top, box.bottom, split, v.long_left, left, right);
  for (int j = 0; j < N; ++j) store(b.left_middle[j], left[j]), store(b.right_middle[j], right[j]);

  if constexpr (N >= 3) {
    __m256i gradient[2];
    texture_gradients8(left, right, gradient);
    for (int c = 0; c < 2; ++c) store(b.gradient[c], gradient[c]);
  }
}
#endif

}  // namespace zel_setup
