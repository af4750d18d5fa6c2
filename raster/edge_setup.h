#pragma once
// Set-up of one affine edge: its rows, start values and steps. Shared by the
// edge stepper, which writes them into the edge tables, and the triangle
// walkers, which step them in registers. Internal to the rasterizer.
#include <array>
#include <bit>
#include <cstdint>

#include "fixed.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "rasterizer.h"

namespace zel_edge_setup {

namespace fx = zel_fixed;

struct Affine {
  int first, end;    // rows [first, end), clipped to the viewport
  zel_edge* table;   // zel_left_edges or zel_right_edges
  std::int32_t value[5], step[5];  // integer words at row `first`, change per row
  float z, zstep;    // depth word (256 / z) at row `first`, change per row
};

// Top and bottom vertex of an edge and the table it writes; equal y goes to
// the right table.
struct Ends {
  const zel_vtx* top;
  const zel_vtx* bottom;
  zel_edge* table;
};
inline Ends order(const zel_vtx* a, const zel_vtx* b) {
  if (a->y <= b->y) return {a, b, zel_right_edges};
  return {b, a, zel_left_edges};
}

using Words = std::array<zel_fp, ZEL_MAXV>;
inline Words words(const zel_vtx* v) { return std::bit_cast<Words>(*v); }

// Edge a–b for n integer words and an optional depth word, the counts fixed
// at compile time. False when it covers no row of the viewport.
template <int N, bool Depth>
inline bool affine(const zel_vtx* a, const zel_vtx* b, Affine& out) {
  const Ends e = order(a, b);

  const std::int32_t top_y = fx::trunc(e.top->y);
  int first = top_y >> 8;
  int end = fx::trunc(e.bottom->y) >> 8;
  if (first >= end) return false;

  const float dy = e.bottom->y - e.top->y;
  // Edges taller than a pixel are pre-stepped back to the top of the first
  // row, so each row holds the value at its lower boundary; shorter ones keep
  // the top vertex's values.
  const std::int32_t pre = dy <= 255.0f ? 0 : (top_y & 255) - 256;

  const Words top = words(e.top), bottom = words(e.bottom);
  for (int j = 0; j < N; ++j) {
    const int k = zel_attr_list[j];
    const float t = top[k], btm = bottom[k];
    out.step[j] = fx::trunc((btm - t) * 65536.0f / dy);
    out.value[j] = fx::trunc(t * 256.0f - static_cast<float>(fx::mul(pre, out.step[j]) >> 8));
  }
  out.z = out.zstep = 0.0f;
  if constexpr (Depth) {
    if (!(e.top->z > 0.0f && e.bottom->z > 0.0f)) return false;
    out.z = 256.0f / e.top->z;
    out.zstep = (65536.0f / e.bottom->z - out.z * 256.0f) / dy;  // change of 256 / z per row
    out.z -= static_cast<float>(pre) * out.zstep / 256.0f;
  }

  if (end > zel_height) {
    if (first > zel_height - 1) return false;
    end = zel_height;
  }
  if (first < 0) {
    if (end <= 0) return false;
    for (int j = 0; j < N; ++j) out.value[j] = fx::sub(out.value[j], fx::mul(first, out.step[j]));
    if constexpr (Depth) out.z -= static_cast<float>(first) * out.zstep;
    first = 0;
  }
  out.first = first;
  out.end = end;
  out.table = e.table;
  return true;
}

// Three edges side by side: lane e is the edge from top[e] down to
// bottom[e] (top[e]->y <= bottom[e]->y). Rows [first, end), clipped; bit e
// of covered set when edge e writes a row.
struct Affine3 {
  alignas(16) std::int32_t first[4], end[4];
  alignas(16) std::int32_t value[5][4], step[5][4];
  alignas(16) float z[4], zstep[4];
  int covered;

  // What the triangle walkers read, also offered by a lane of a batch.
  static constexpr bool kChecked = false;  // the walker checks the edges itself
  static constexpr bool kGradients = false;  // and the filler measures its gradients
  int first_row(int e) const { return first[e]; }
  int end_row(int e) const { return end[e]; }
  std::int32_t word(int j, int e) const { return value[j][e]; }
  std::int32_t word_step(int j, int e) const { return step[j][e]; }
  float depth(int e) const { return z[e]; }
  float depth_step(int e) const { return zstep[e]; }
  int edges() const { return covered; }
};

// Vertex word j of the attribute list `words` (bit k = word k interpolated).
constexpr int nth_word(int words, int j) {
  for (int k = 0; k < ZEL_MAXV; ++k)
    if ((words >> k) & 1 && j-- == 0) return k;
  return -1;
}
// Integer words of an attribute list: all but the depth word.
constexpr int integer_words(int words) { return std::popcount(static_cast<unsigned>(words & 0x7f)); }

// The same numbers as affine for each edge, for the attribute list Words
// (zel_attr_list as a mask, fixed at compile time: the words stay in
// registers and only the vertex halves that hold them are read).
template <int Words, int N = integer_words(Words), bool Depth = (Words & 0x80) != 0>
inline void affine3(const zel_vtx* const* top, const zel_vtx* const* bottom, Affine3& out) {
#if defined(__SSE2__)
  // float → int32 toward zero, clamped as fx::trunc does.
  const auto trunc = [](__m128 f) {
    const __m128i r = _mm_cvttps_epi32(f);
    const __m128i over = _mm_and_si128(_mm_cmpeq_epi32(r, _mm_set1_epi32(INT32_MIN)),
                                       _mm_castps_si128(_mm_cmpgt_ps(f, _mm_setzero_ps())));
    return _mm_xor_si128(r, over);
  };
  // Low 32 bits of each lane's product; the compiler picks the instructions
  // for the target, one multiply where SSE4.1 has it.
  using Lanes = std::uint32_t __attribute__((vector_size(16)));
  const auto mul = [](__m128i a, __m128i b) {
    return reinterpret_cast<__m128i>(reinterpret_cast<Lanes>(a) * reinterpret_cast<Lanes>(b));
  };
  // The words of three vertices side by side: w[k] lane e = word k of p[e];
  // the second half (u2, v2, i, z) only when the attributes reach into it.
  constexpr bool high = Depth || nth_word(Words, N - 1) >= 4;
  const auto words = [](const zel_vtx* const* p, __m128* w, bool both_halves) {
    __m128 r0 = _mm_loadu_ps(&p[0]->x), r1 = _mm_loadu_ps(&p[1]->x), r2 = _mm_loadu_ps(&p[2]->x);
    __m128 r3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    w[0] = r0, w[1] = r1, w[2] = r2, w[3] = r3;
    if (!both_halves) return;
    __m128 h0 = _mm_loadu_ps(&p[0]->u2), h1 = _mm_loadu_ps(&p[1]->u2), h2 = _mm_loadu_ps(&p[2]->u2);
    __m128 h3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(h0, h1, h2, h3);
    w[4] = h0, w[5] = h1, w[6] = h2, w[7] = h3;
  };
  __m128 t[8], b[8];
  words(top, t, high);
  words(bottom, b, high);
  const __m128i top_y = trunc(t[1]);
  __m128i first = _mm_srai_epi32(top_y, 8), end = _mm_srai_epi32(trunc(b[1]), 8);
  const __m128 dy = _mm_sub_ps(b[1], t[1]);
  const __m128i pre = _mm_andnot_si128(_mm_castps_si128(_mm_cmple_ps(dy, _mm_set1_ps(255.0f))),
                                       _mm_sub_epi32(_mm_and_si128(top_y, _mm_set1_epi32(255)), _mm_set1_epi32(256)));
  __m128i value[N], step[N];
  for (int j = 0; j < N; ++j) {
    const int k = nth_word(Words, j);
    step[j] = trunc(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(b[k], t[k]), _mm_set1_ps(65536.0f)), dy));
    const __m128 pre_part = _mm_cvtepi32_ps(_mm_srai_epi32(mul(pre, step[j]), 8));
    value[j] = trunc(_mm_sub_ps(_mm_mul_ps(t[k], _mm_set1_ps(256.0f)), pre_part));
  }
  // Lanes that write a row: first < end, depths in front, not wholly below or above the viewport.
  int ok = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(first, end)));
  __m128 zv = _mm_setzero_ps(), zs = _mm_setzero_ps();
  if constexpr (Depth) {
    ok &= _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(t[7], _mm_setzero_ps()), _mm_cmpgt_ps(b[7], _mm_setzero_ps())));
    zv = _mm_div_ps(_mm_set1_ps(256.0f), t[7]);
    zs = _mm_div_ps(_mm_sub_ps(_mm_div_ps(_mm_set1_ps(65536.0f), b[7]), _mm_mul_ps(zv, _mm_set1_ps(256.0f))), dy);
    zv = _mm_sub_ps(zv, _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(pre), zs), _mm_set1_ps(256.0f)));
  }
  const __m128i height = _mm_set1_epi32(zel_height);
  ok &= ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(first, _mm_sub_epi32(height, _mm_set1_epi32(1)))));
  ok &= ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(1), end)));
  // Clipping: end to the viewport's height, first to row 0 with the values stepped there.
  const __m128i below = _mm_cmpgt_epi32(end, height);
  end = _mm_or_si128(_mm_and_si128(below, height), _mm_andnot_si128(below, end));
  const __m128i above = _mm_cmplt_epi32(first, _mm_setzero_si128());
  if (_mm_movemask_epi8(above)) {
    const __m128i skip = _mm_and_si128(above, first);  // rows above the viewport, negative
    for (int j = 0; j < N; ++j) value[j] = _mm_sub_epi32(value[j], mul(skip, step[j]));
    if constexpr (Depth) {
      const __m128 clipped = _mm_sub_ps(zv, _mm_mul_ps(_mm_cvtepi32_ps(skip), zs));
      const __m128 mask = _mm_castsi128_ps(above);
      zv = _mm_or_ps(_mm_and_ps(mask, clipped), _mm_andnot_ps(mask, zv));
    }
    first = _mm_andnot_si128(above, first);
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(out.first), first);
  _mm_store_si128(reinterpret_cast<__m128i*>(out.end), end);
  for (int j = 0; j < N; ++j) {
    _mm_store_si128(reinterpret_cast<__m128i*>(out.value[j]), value[j]);
    _mm_store_si128(reinterpret_cast<__m128i*>(out.step[j]), step[j]);
  }
  if constexpr (Depth) {
    _mm_store_ps(out.z, zv);
    _mm_store_ps(out.zstep, zs);
  }
  out.covered = ok & 7;
#else
  out.covered = 0;
  for (int e = 0; e < 3; ++e) {
    Affine a;
    if (!affine<N, Depth>(top[e], bottom[e], a)) continue;
    out.first[e] = a.first, out.end[e] = a.end;
    for (int j = 0; j < N; ++j) out.value[j][e] = a.value[j], out.step[j][e] = a.step[j];
    out.z[e] = a.z, out.zstep[e] = a.zstep;
    out.covered |= 1 << e;
  }
#endif
}

}  // namespace zel_edge_setup
