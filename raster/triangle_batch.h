#pragma once
// Triangles set up eight at a time: one triangle per vector lane, so that
// the checks of zel_poly, the sorting of the vertices and the three edges of
// every triangle take a few vector instructions for all eight. The same IEEE
// and integer operations, in the same order, as zel_poly and affine3 apply
// to one triangle, so every lane holds the numbers they would. Built only
// for processors with AVX2. Internal to the rasterizer.
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "edge_setup.h"
#include "rasterizer.h"

namespace zel_batch {

constexpr int kLanes = 8;

struct Batch {
  alignas(32) std::int32_t top[kLanes], bottom[kLanes];  // rows, clipped as zel_poly clips them
  alignas(32) std::int32_t first[3][kLanes], end[3][kLanes];
  alignas(32) std::int32_t value[5][3][kLanes], step[5][3][kLanes];
  int drawable;   // bit l: triangle l passes zel_poly's checks
  int long_left;  // bit l: its long edge bounds the rows on the left
  int covered[3];  // bit l of covered[e]: edge e of triangle l writes a row
  // The walker's checks and its middle row, made for all eight:
  int valid;  // bit l: the edges cover the rows as the walker needs
  alignas(32) std::int32_t split[kLanes];  // where the short edges meet
  alignas(32) std::int32_t left_middle[5][kLanes], right_middle[5][kLanes];  // words at the middle row
  // With two texture coordinates: their change per pixel, as the row filler
  // measures it on the middle row.
  alignas(32) std::int32_t gradient[2][kLanes];
};

// One triangle of a batch, read as triangle_rows reads an Affine3.
struct Lane {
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

#define ZEL_AVX2 __attribute__((target("avx2"), always_inline)) inline

// float → int32 toward zero, clamped as fx::trunc does.
ZEL_AVX2 __m256i trunc8(__m256 f) {
  const __m256i r = _mm256_cvttps_epi32(f);
  const __m256i over = _mm256_and_si256(_mm256_cmpeq_epi32(r, _mm256_set1_epi32(INT32_MIN)),
                                        _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_setzero_ps(), _CMP_GT_OQ)));
  return _mm256_xor_si256(r, over);
}

// Eight vertices' words side by side: w[k] lane l = word k of p[l].
ZEL_AVX2 void transpose8(const zel_vtx* const* p, __m256* w) {
  __m256 r[8];
  for (int l = 0; l < 8; ++l) r[l] = _mm256_loadu_ps(&p[l]->x);
  const __m256 a0 = _mm256_unpacklo_ps(r[0], r[1]), a1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 a2 = _mm256_unpacklo_ps(r[2], r[3]), a3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 a4 = _mm256_unpacklo_ps(r[4], r[5]), a5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 a6 = _mm256_unpacklo_ps(r[6], r[7]), a7 = _mm256_unpackhi_ps(r[6], r[7]);
  const __m256 b0 = _mm256_shuffle_ps(a0, a2, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 b1 = _mm256_shuffle_ps(a0, a2, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 b2 = _mm256_shuffle_ps(a1, a3, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 b3 = _mm256_shuffle_ps(a1, a3, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 b4 = _mm256_shuffle_ps(a4, a6, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 b5 = _mm256_shuffle_ps(a4, a6, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 b6 = _mm256_shuffle_ps(a5, a7, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 b7 = _mm256_shuffle_ps(a5, a7, _MM_SHUFFLE(3, 2, 3, 2));
  w[0] = _mm256_permute2f128_ps(b0, b4, 0x20);
  w[1] = _mm256_permute2f128_ps(b1, b5, 0x20);
  w[2] = _mm256_permute2f128_ps(b2, b6, 0x20);
  w[3] = _mm256_permute2f128_ps(b3, b7, 0x20);
  w[4] = _mm256_permute2f128_ps(b0, b4, 0x31);
  w[5] = _mm256_permute2f128_ps(b1, b5, 0x31);
  w[6] = _mm256_permute2f128_ps(b2, b6, 0x31);
  w[7] = _mm256_permute2f128_ps(b3, b7, 0x31);
}

// a / b toward zero for every lane, b != 0, as fx::div gives it: a double
// quotient of two 32-bit integers never rounds across an integer, and
// INT32_MIN / −1 converts to INT32_MIN as the wrapping negation does.
ZEL_AVX2 __m256i divide8(__m256i a, __m256i b) {
  const auto half = [](__m128i x, __m128i y) __attribute__((target("avx2"), always_inline)) {
    return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(x), _mm256_cvtepi32_pd(y)));
  };
  return _mm256_set_m128i(half(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1)),
                          half(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b)));
}

ZEL_AVX2 __m256 pick(__m256 yes, __m256 a, __m256 b) { return _mm256_blendv_ps(b, a, yes); }
ZEL_AVX2 __m256i pick(__m256i yes, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, yes); }
ZEL_AVX2 __m256i equal(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(a, b); }
ZEL_AVX2 __m256i finite(__m256 f) {
  const __m256i exponent = _mm256_set1_epi32(0x7f800000);
  return _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(f), exponent), exponent),
                          _mm256_set1_epi32(-1));
}

// Where vertex a lies above vertex b (a.y < b.y), the two change places:
// the words in `moved` and the vertex numbers.
template <int Moved>
ZEL_AVX2 void exchange(__m256* a, __m256* b, __m256i& ia, __m256i& ib) {
  const __m256 s = _mm256_cmp_ps(a[1], b[1], _CMP_LT_OQ);
  for (int k = 0; k < 8; ++k)
    if ((Moved >> k) & 1) {
      const __m256 old_b = b[k];
      b[k] = pick(s, a[k], old_b);
      a[k] = pick(s, old_b, a[k]);
    }
  const __m256i si = _mm256_castps_si256(s), old_ib = ib;
  ib = pick(si, ia, old_ib);
  ia = pick(si, old_ib, ia);
}

// Sets up the triangles t[0..count) (count 1..8; each three vertices in a
// row, or null) for the attribute list Words, without a depth word.
template <int Words>
__attribute__((target("avx2"))) inline void setup8(const zel_vtx* const* t, int count, Batch& b) {
  constexpr int N = zel_edge_setup::integer_words(Words);
  static_assert((Words & 0x80) == 0, "batches carry no depth word");
  static const zel_vtx kNone[3] = {};
  const zel_vtx* p[kLanes];
  int present = 0;
  for (int l = 0; l < kLanes; ++l) {
    const bool here = l < count && t[l] != nullptr;
    p[l] = here ? t[l] : kNone;
    present |= here << l;
  }
  // corner[c][k]: word k of vertex c of every triangle.
  __m256 corner[3][8];
  for (int c = 0; c < 3; ++c) {
    const zel_vtx* q[kLanes];
    for (int l = 0; l < kLanes; ++l) q[l] = p[l] + c;
    transpose8(q, corner[c]);
  }

  // zel_poly: every x and y a number, then the box in rows and columns.
  __m256i ok = _mm256_set1_epi32(-1);
  for (int c = 0; c < 3; ++c)
    ok = _mm256_and_si256(ok, _mm256_and_si256(finite(corner[c][0]), finite(corner[c][1])));
  const __m256 min_x = _mm256_min_ps(_mm256_min_ps(corner[0][0], corner[1][0]), corner[2][0]);
  const __m256 max_x = _mm256_max_ps(_mm256_max_ps(corner[0][0], corner[1][0]), corner[2][0]);
  const __m256 min_y = _mm256_min_ps(_mm256_min_ps(corner[0][1], corner[1][1]), corner[2][1]);
  const __m256 max_y = _mm256_max_ps(_mm256_max_ps(corner[0][1], corner[1][1]), corner[2][1]);
  const __m256i left = _mm256_srai_epi32(trunc8(min_x), 8), right = _mm256_srai_epi32(trunc8(max_x), 8);
  __m256i top = _mm256_srai_epi32(trunc8(min_y), 8), bottom = _mm256_srai_epi32(trunc8(max_y), 8);
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  const __m256i height = _mm256_set1_epi32(zel_height), width = _mm256_set1_epi32(zel_width);
  const __m256i above = _mm256_cmpgt_epi32(zero, top);  // top < 0
  ok = _mm256_andnot_si256(_mm256_and_si256(above, _mm256_cmpgt_epi32(one, bottom)), ok);  // and bottom <= 0
  top = _mm256_andnot_si256(above, top);
  const __m256i below = _mm256_cmpgt_epi32(bottom, height);
  ok = _mm256_andnot_si256(_mm256_and_si256(below, _mm256_cmpgt_epi32(top, _mm256_sub_epi32(height, one))), ok);
  bottom = pick(below, height, bottom);
  ok = _mm256_andnot_si256(_mm256_and_si256(_mm256_cmpgt_epi32(zero, left), _mm256_cmpgt_epi32(one, right)), ok);
  ok = _mm256_andnot_si256(
      _mm256_and_si256(_mm256_cmpgt_epi32(right, width), _mm256_cmpgt_epi32(left, _mm256_sub_epi32(width, one))), ok);
  _mm256_store_si256(reinterpret_cast<__m256i*>(b.top), top);
  _mm256_store_si256(reinterpret_cast<__m256i*>(b.bottom), bottom);
  b.drawable = _mm256_movemask_ps(_mm256_castsi256_ps(ok)) & present;

  // Vertices sorted top (T), middle (M), bottom (B) by the same three
  // exchanges as one triangle's; words y and the attribute words move.
  constexpr int kMoved = Words | 0x02;
  __m256 vt[8], vm[8], vb[8];
  for (int k = 0; k < 8; ++k) vt[k] = corner[0][k], vm[k] = corner[1][k], vb[k] = corner[2][k];
  __m256i it = zero, im = one, ib = _mm256_set1_epi32(2);
  exchange<kMoved>(vm, vt, im, it);
  exchange<kMoved>(vb, vm, ib, im);
  exchange<kMoved>(vm, vt, im, it);
  // The long edge is on the left when the vertices run T, M, B.
  const __m256i two = _mm256_set1_epi32(2);
  const __m256i after_top = _mm256_andnot_si256(_mm256_cmpeq_epi32(it, two), _mm256_add_epi32(it, one));
  b.long_left = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(im, after_top)));

  // The three edges: T–B, T–M, M–B, as affine3 sets up each.
  const __m256* tops[3] = {vt, vt, vm};
  const __m256* bottoms[3] = {vb, vm, vb};
  __m256i first_of[3], end_of[3], value_of[N][3], step_of[N][3], covers[3];
#pragma GCC unroll 3
  for (int e = 0; e < 3; ++e) {
    const __m256* tw = tops[e];
    const __m256* bw = bottoms[e];
    const __m256i top_y = trunc8(tw[1]);
    __m256i first = _mm256_srai_epi32(top_y, 8), end = _mm256_srai_epi32(trunc8(bw[1]), 8);
    const __m256 dy = _mm256_sub_ps(bw[1], tw[1]);
    const __m256i pre =
        _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(dy, _mm256_set1_ps(255.0f), _CMP_LE_OQ)),
                            _mm256_sub_epi32(_mm256_and_si256(top_y, _mm256_set1_epi32(255)), _mm256_set1_epi32(256)));
    __m256i value[N], step[N];
    for (int j = 0; j < N; ++j) {
      const int k = zel_edge_setup::nth_word(Words, j);
      step[j] = trunc8(_mm256_div_ps(_mm256_mul_ps(_mm256_sub_ps(bw[k], tw[k]), _mm256_set1_ps(65536.0f)), dy));
      const __m256 pre_part = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_mullo_epi32(pre, step[j]), 8));
      value[j] = trunc8(_mm256_sub_ps(_mm256_mul_ps(tw[k], _mm256_set1_ps(256.0f)), pre_part));
    }
    __m256i writes = _mm256_cmpgt_epi32(end, first);
    writes = _mm256_andnot_si256(_mm256_cmpgt_epi32(first, _mm256_sub_epi32(height, one)), writes);
    writes = _mm256_andnot_si256(_mm256_cmpgt_epi32(one, end), writes);
    end = pick(_mm256_cmpgt_epi32(end, height), height, end);
    const __m256i clipped = _mm256_cmpgt_epi32(zero, first);
    const __m256i skip = _mm256_and_si256(clipped, first);  // rows above the viewport, negative
    for (int j = 0; j < N; ++j) value[j] = _mm256_sub_epi32(value[j], _mm256_mullo_epi32(skip, step[j]));
    first = _mm256_andnot_si256(clipped, first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.first[e]), first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.end[e]), end);
    for (int j = 0; j < N; ++j) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(b.value[j][e]), value[j]);
      _mm256_store_si256(reinterpret_cast<__m256i*>(b.step[j][e]), step[j]);
    }
    b.covered[e] = _mm256_movemask_ps(_mm256_castsi256_ps(writes));
    first_of[e] = first, end_of[e] = end, covers[e] = writes;
    for (int j = 0; j < N; ++j) value_of[j][e] = value[j], step_of[j][e] = step[j];
  }

  // triangle_rows' checks: edge 0 over all rows, edges 1 and 2 meeting at `split`.
  const __m256i split = pick(covers[1], end_of[1], top);
  __m256i valid = _mm256_and_si256(covers[0], _mm256_and_si256(equal(first_of[0], top), equal(end_of[0], bottom)));
  valid = _mm256_and_si256(valid, pick(covers[1], equal(first_of[1], top), covers[2]));
  valid = _mm256_and_si256(
      valid, pick(covers[2], _mm256_and_si256(equal(first_of[2], split), equal(end_of[2], bottom)), equal(split, bottom)));
  b.valid = _mm256_movemask_ps(_mm256_castsi256_ps(valid));
  _mm256_store_si256(reinterpret_cast<__m256i*>(b.split), split);
  // The words at the middle row of the long edge and of the short edge there.
  const __m256i middle = _mm256_srai_epi32(_mm256_add_epi32(top, bottom), 1);
  const __m256i upper_half = _mm256_cmpgt_epi32(split, middle);
  const __m256i long_rows = _mm256_sub_epi32(middle, first_of[0]);
  const __m256i short_rows = _mm256_sub_epi32(middle, pick(upper_half, first_of[1], first_of[2]));
  const __m256i on_left = _mm256_cmpeq_epi32(im, after_top);
  __m256i left_at[N], right_at[N];
  for (int j = 0; j < N; ++j) {
    const __m256i at_long = _mm256_add_epi32(value_of[j][0], _mm256_mullo_epi32(long_rows, step_of[j][0]));
    const __m256i at_short =
        _mm256_add_epi32(pick(upper_half, value_of[j][1], value_of[j][2]),
                         _mm256_mullo_epi32(short_rows, pick(upper_half, step_of[j][1], step_of[j][2])));
    left_at[j] = pick(on_left, at_long, at_short);
    right_at[j] = pick(on_left, at_short, at_long);
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.left_middle[j]), left_at[j]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.right_middle[j]), right_at[j]);
  }
  if constexpr (N >= 3) {
    // Words 1 and 2 as texture coordinates, per pixel: (left − right) /
    // width in 8.8 pixels, zero for a sliver narrower than that unit.
    const __m256i span = _mm256_srai_epi32(_mm256_sub_epi32(right_at[0], left_at[0]), 8);
    const __m256i empty = _mm256_cmpeq_epi32(span, zero);
    const __m256i divisor = _mm256_or_si256(span, _mm256_and_si256(empty, one));
    for (int c = 0; c < 2; ++c) {
      const __m256i q = divide8(_mm256_sub_epi32(left_at[1 + c], right_at[1 + c]), divisor);
      _mm256_store_si256(reinterpret_cast<__m256i*>(b.gradient[c]), _mm256_andnot_si256(empty, q));
    }
  }
}

#undef ZEL_AVX2

}  // namespace zel_batch
#endif
