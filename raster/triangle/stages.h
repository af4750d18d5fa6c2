#pragma once
// The set-up of a polygon, in named stages, each in the forms it runs in:
//
//   plain        one polygon, one edge at a time; every level runs it and the
//                wider forms are checked against it
//   four lanes   one triangle, its three edges side by side (level sse2 and up)
//   eight lanes  eight triangles, one per lane (level avx2; see batch.h),
//                and the same four triangles at a time (level sse2)
//
// Every wide form takes the same IEEE and integer operations in the same
// order as the plain stage it names, so each lane holds the numbers the plain
// stage would.
//
// Number formats (fixed.h names the constants):
//   vertices    x and y in pixels × 256: y >> 8 is the row, x >> 8 the
//               column; attribute words in their units × 256; z the depth
//   edge words  16.16: the vertex word × 256 at a row, the change per row ×
//               65536 / (dy in vertex units); x >> 16 is the column. The
//               depth word is the float 256 / z, its step the change per row
//   rows        an edge from top vertex T to bottom vertex B covers rows
//               [trunc(T.y) >> 8, trunc(B.y) >> 8), clipped to the viewport
//   pre-step    an edge taller than 255 vertex units is stepped from T to
//               the lower boundary of its first row, so each row holds the
//               value at its lower boundary; shorter edges keep T's values
//
// Stages: box (zel_poly's checks and rows), vertex order, edges (affine and
// perspective), middle row (the walker's checks and the words its filler
// measures), gradients.
// Internal to the rasterizer.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "../fixed.h"
#include "../rasterizer.h"
#include "lanes.h"

namespace zel_setup {

namespace fx = zel_fixed;

// Vertex word j of the attribute list `words` (bit k = word k interpolated).
constexpr int nth_word(int words, int j) {
  for (int k = 0; k < ZEL_MAXV; ++k)
    if ((words >> k) & 1 && j-- == 0) return k;
  return -1;
}
// Integer words of an attribute list: all but the depth word.
constexpr int integer_words(int words) { return std::popcount(static_cast<unsigned>(words & ~ZEL_WORD_Z)); }
constexpr bool has_depth(int words) { return (words & ZEL_WORD_Z) != 0; }

using VertexWords = std::array<zel_fp, ZEL_MAXV>;
inline VertexWords vertex_words(const zel_vtx* v) { return std::bit_cast<VertexWords>(*v); }

// ---- Box ------------------------------------------------------------------

// In vertex units (1/256 pixel) from the box stage, in rows and columns
// after clip_box.
struct Box {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// Plain: the box of vertices that all have a screen position and, when depth
// counts, lie in front of the viewer; false otherwise.
inline bool vertex_box(int count, const zel_vtx* vertices, bool depth, Box& b) {
  for (int v = 0; v < count; ++v) {
    const zel_vtx& p = vertices[v];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || (depth && !(p.z > 0.0f))) return false;
    const int x = fx::trunc(p.x), y = fx::trunc(p.y);
    if (v == 0) {
      b = {x, x, y, y};
      continue;
    }
    b.left = x < b.left ? x : b.left;
    b.right = x > b.right ? x : b.right;
    b.top = y < b.top ? y : b.top;
    b.bottom = y > b.bottom ? y : b.bottom;
  }
  return true;
}

// Plain: the box in columns and rows, its rows clipped to the viewport;
// false when it lies wholly outside.
inline bool clip_box(Box& b) {
  b.left >>= fx::kVertexBits;
  b.right >>= fx::kVertexBits;
  b.top >>= fx::kVertexBits;
  b.bottom >>= fx::kVertexBits;
  if (b.top < 0) {
    if (b.bottom <= 0) return false;
    b.top = 0;
  }
  if (b.bottom > zel_height) {
    if (b.top > zel_height - 1) return false;
    b.bottom = zel_height;
  }
  if (b.left < 0 && b.right <= 0) return false;
  if (b.right > zel_width && b.left > zel_width - 1) return false;
  return true;
}

#if SYKSY_SIMD_SSE2
// Four lanes, mirrors vertex_box for three vertices: lanes min x, min y,
// max x, max y. The conversion never decreases, so the extremes are taken
// before converting.
[[gnu::always_inline]] inline bool triangle_box4(const zel_vtx* v, bool depth, Box& b) {
  const auto xy = [v](int k) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&v[k].x))); };
  const __m128 p01 = _mm_unpacklo_ps(xy(0), xy(1));  // x0 x1 y0 y1
  const __m128 p22 = _mm_unpacklo_ps(xy(2), xy(2));  // x2 x2 y2 y2
  const __m128 xs = _mm_movelh_ps(p01, p22), ys = _mm_movehl_ps(p22, p01);
  const __m128i exponent = _mm_set1_epi32(0x7f800000);
  const auto infinite = [exponent](__m128 f) {
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(f), exponent), exponent);
  };
  if (_mm_movemask_epi8(_mm_or_si128(infinite(xs), infinite(ys)))) return false;
  if (depth && !(v[0].z > 0.0f && v[1].z > 0.0f && v[2].z > 0.0f)) return false;
  // Lane 3 repeats vertex 2.
  const __m128 lo = lanes4_min(_mm_unpacklo_ps(xs, ys), _mm_unpackhi_ps(xs, ys));
  const __m128 hi = lanes4_max(_mm_unpacklo_ps(xs, ys), _mm_unpackhi_ps(xs, ys));
  const __m128 ext = _mm_movelh_ps(lanes4_min(lo, _mm_movehl_ps(lo, lo)), lanes4_max(hi, _mm_movehl_ps(hi, hi)));
  alignas(16) std::int32_t box[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(box), fx::trunc4_nan_min(ext));
  b = {box[0], box[2], box[1], box[3]};
  return true;
}
#endif

#if SYKSY_SIMD_AVX2
// Eight lanes: corner[c][k] lane l is word k of vertex c of triangle l.
using Corners8 = __m256[3][8];

// Rows [top, bottom) of eight triangles, clipped; bit l of `inside`: triangle
// l passes the checks.
struct Box8 {
  __m256i top, bottom;
  int inside;
};

// Eight lanes, mirrors vertex_box and clip_box for triangles without a depth
// word.
ZEL_LANES8 Box8 triangle_box8(const Corners8& corner) {
  __m256i ok = _mm256_set1_epi32(-1);
  for (int c = 0; c < 3; ++c)
    ok = _mm256_and_si256(ok, _mm256_and_si256(finite(corner[c][0]), finite(corner[c][1])));
  const __m256 min_x = _mm256_min_ps(_mm256_min_ps(corner[0][0], corner[1][0]), corner[2][0]);
  const __m256 max_x = _mm256_max_ps(_mm256_max_ps(corner[0][0], corner[1][0]), corner[2][0]);
  const __m256 min_y = _mm256_min_ps(_mm256_min_ps(corner[0][1], corner[1][1]), corner[2][1]);
  const __m256 max_y = _mm256_max_ps(_mm256_max_ps(corner[0][1], corner[1][1]), corner[2][1]);
  const __m256i left = _mm256_srai_epi32(fx::trunc8_nan_min(min_x), fx::kVertexBits);
  const __m256i right = _mm256_srai_epi32(fx::trunc8_nan_min(max_x), fx::kVertexBits);
  __m256i top = _mm256_srai_epi32(fx::trunc8_nan_min(min_y), fx::kVertexBits);
  __m256i bottom = _mm256_srai_epi32(fx::trunc8_nan_min(max_y), fx::kVertexBits);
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
  return {top, bottom, lane_bits(ok)};
}
#endif

#if SYKSY_SIMD_SSE2
// Four lanes, one triangle each, as Corners8; only the words the caller
// reads are loaded.
using Corners4 = __m128[3][8];

struct Box4 {
  __m128i top, bottom;
  int inside;
};

// Four lanes, mirrors triangle_box8.
ZEL_LANES4 Box4 triangles_box4(const Corners4& corner) {
  __m128i ok = _mm_set1_epi32(-1);
  for (int c = 0; c < 3; ++c) ok = _mm_and_si128(ok, _mm_and_si128(finite(corner[c][0]), finite(corner[c][1])));
  const __m128 min_x = lanes4_min(lanes4_min(corner[0][0], corner[1][0]), corner[2][0]);
  const __m128 max_x = lanes4_max(lanes4_max(corner[0][0], corner[1][0]), corner[2][0]);
  const __m128 min_y = lanes4_min(lanes4_min(corner[0][1], corner[1][1]), corner[2][1]);
  const __m128 max_y = lanes4_max(lanes4_max(corner[0][1], corner[1][1]), corner[2][1]);
  const __m128i left = _mm_srai_epi32(fx::trunc4_nan_min(min_x), fx::kVertexBits);
  const __m128i right = _mm_srai_epi32(fx::trunc4_nan_min(max_x), fx::kVertexBits);
  __m128i top = _mm_srai_epi32(fx::trunc4_nan_min(min_y), fx::kVertexBits);
  __m128i bottom = _mm_srai_epi32(fx::trunc4_nan_min(max_y), fx::kVertexBits);
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
  const __m128i height = _mm_set1_epi32(zel_height), width = _mm_set1_epi32(zel_width);
  const __m128i above = _mm_cmpgt_epi32(zero, top);  // top < 0
  ok = _mm_andnot_si128(_mm_and_si128(above, _mm_cmpgt_epi32(one, bottom)), ok);  // and bottom <= 0
  top = _mm_andnot_si128(above, top);
  const __m128i below = _mm_cmpgt_epi32(bottom, height);
  ok = _mm_andnot_si128(_mm_and_si128(below, _mm_cmpgt_epi32(top, _mm_sub_epi32(height, one))), ok);
  bottom = pick(below, height, bottom);
  ok = _mm_andnot_si128(_mm_and_si128(_mm_cmpgt_epi32(zero, left), _mm_cmpgt_epi32(one, right)), ok);
  ok = _mm_andnot_si128(
      _mm_and_si128(_mm_cmpgt_epi32(right, width), _mm_cmpgt_epi32(left, _mm_sub_epi32(width, one))), ok);
  return {top, bottom, lane_bits(ok)};
}
#endif

// The box stage as zel_poly takes it: four lanes for a triangle when `lanes4`.
inline bool polygon_box(int count, const zel_vtx* v, bool depth, bool lanes4, Box& b) {
#if SYKSY_SIMD_SSE2
  if (lanes4 && count == 3) return triangle_box4(v, depth, b) && clip_box(b);
#endif
  (void)lanes4;
  return vertex_box(count, v, depth, b) && clip_box(b);
}

// ---- Vertex order ---------------------------------------------------------

// Plain: a triangle's vertices top, middle and bottom by y, by three
// exchanges; the long edge (top to bottom) bounds the rows on the left when
// the vertices run top, middle, bottom in their given order.
struct VertexOrder {
  int top, middle, bottom;
  bool long_left;
};
inline VertexOrder order_vertices(const zel_vtx* v) {
  int it = 0, im = 1, ib = 2;
  if (v[im].y < v[it].y) std::swap(it, im);
  if (v[ib].y < v[im].y) std::swap(im, ib);
  if (v[im].y < v[it].y) std::swap(it, im);
  return {it, im, ib, im == (it == 2 ? 0 : it + 1)};
}

#if SYKSY_SIMD_AVX2
// Where vertex a lies above vertex b (a.y < b.y), the two change places:
// the words in Moved and the vertex numbers.
template <int Moved>
ZEL_LANES8 void exchange(__m256* a, __m256* b, __m256i& ia, __m256i& ib) {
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

// The words of eight triangles' top, middle and bottom vertices; lanes of
// long_left set where the long edge bounds the rows on the left.
struct VertexOrder8 {
  __m256 top[8], middle[8], bottom[8];
  __m256i long_left;
};

// Eight lanes, mirrors order_vertices; only y and the words in Moved move.
template <int Moved>
ZEL_LANES8 void order_vertices8(const Corners8& corner, VertexOrder8& o) {
  for (int k = 0; k < 8; ++k) o.top[k] = corner[0][k], o.middle[k] = corner[1][k], o.bottom[k] = corner[2][k];
  const __m256i one = _mm256_set1_epi32(1), two = _mm256_set1_epi32(2);
  __m256i it = _mm256_setzero_si256(), im = one, ib = two;
  exchange<Moved | 0x02>(o.middle, o.top, im, it);
  exchange<Moved | 0x02>(o.bottom, o.middle, ib, im);
  exchange<Moved | 0x02>(o.middle, o.top, im, it);
  const __m256i after_top = _mm256_andnot_si256(_mm256_cmpeq_epi32(it, two), _mm256_add_epi32(it, one));
  o.long_left = _mm256_cmpeq_epi32(im, after_top);
}
#endif

#if SYKSY_SIMD_SSE2
// Four lanes, as exchange above.
template <int Moved>
ZEL_LANES4 void exchange(__m128* a, __m128* b, __m128i& ia, __m128i& ib) {
  const __m128 s = _mm_cmplt_ps(a[1], b[1]);
  for (int k = 0; k < 8; ++k)
    if ((Moved >> k) & 1) {
      const __m128 old_b = b[k];
      b[k] = pick(s, a[k], old_b);
      a[k] = pick(s, old_b, a[k]);
    }
  const __m128i si = _mm_castps_si128(s), old_ib = ib;
  ib = pick(si, ia, old_ib);
  ia = pick(si, old_ib, ia);
}

struct VertexOrder4 {
  __m128 top[8], middle[8], bottom[8];
  __m128i long_left;
};

// Four lanes, mirrors order_vertices8; only y and the words in Moved are read.
template <int Moved>
ZEL_LANES4 void order_vertices4(const Corners4& corner, VertexOrder4& o) {
  for (int k = 0; k < 8; ++k)
    if (((Moved | 0x02) >> k) & 1) o.top[k] = corner[0][k], o.middle[k] = corner[1][k], o.bottom[k] = corner[2][k];
  const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
  __m128i it = _mm_setzero_si128(), im = one, ib = two;
  exchange<Moved | 0x02>(o.middle, o.top, im, it);
  exchange<Moved | 0x02>(o.bottom, o.middle, ib, im);
  exchange<Moved | 0x02>(o.middle, o.top, im, it);
  const __m128i after_top = _mm_andnot_si128(_mm_cmpeq_epi32(it, two), _mm_add_epi32(it, one));
  o.long_left = _mm_cmpeq_epi32(im, after_top);
}
#endif

// ---- Edges ----------------------------------------------------------------

// Top and bottom vertex of an edge and the edge table it writes: equal y
// goes to the right table.
struct EdgeEnds {
  const zel_vtx* top;
  const zel_vtx* bottom;
  zel_edge* table;
};
inline EdgeEnds edge_ends(const zel_vtx* a, const zel_vtx* b) {
  if (a->y <= b->y) return {a, b, zel_right_edges};
  return {b, a, zel_left_edges};
}

// One edge set up: rows, the integer words at row `first` and their change
// per row, and the depth word.
struct EdgeSteps {
  int first, end;    // rows [first, end), clipped to the viewport
  zel_edge* table;   // zel_left_edges or zel_right_edges
  std::int32_t value[5], step[5];
  float z, zstep;
};

// Plain: the rows [first, end) an edge covers before clipping, and its top
// y truncated; false when none.
inline bool edge_rows(const EdgeEnds& e, std::int32_t& top_y, int& first, int& end) {
  top_y = fx::trunc(e.top->y);
  first = top_y >> fx::kVertexBits;
  end = fx::trunc(e.bottom->y) >> fx::kVertexBits;
  return first < end;
}

// Plain: rows [first, end) clipped to the viewport; false when none is left.
// above: the first row before clipping where that lay above row 0 (the
// values are to be stepped back by it), else 0.
inline bool clip_rows(int& first, int& end, int& above) {
  if (end > zel_height) {
    if (first > zel_height - 1) return false;
    end = zel_height;
  }
  above = 0;
  if (first < 0) {
    if (end <= 0) return false;
    above = first;
    first = 0;
  }
  return true;
}

// Plain: edge a–b for N integer words and an optional depth word. False
// when it covers no row of the viewport.
template <int N, bool Depth>
inline bool edge(const zel_vtx* a, const zel_vtx* b, EdgeSteps& out) {
  const EdgeEnds e = edge_ends(a, b);

  std::int32_t top_y;
  int first, end;
  if (!edge_rows(e, top_y, first, end)) return false;

  const float dy = e.bottom->y - e.top->y;
  const std::int32_t pre = dy <= fx::kPreStepAbove ? 0 : (top_y & fx::kVertexFraction) - fx::kVertexOne;

  const VertexWords top = vertex_words(e.top), bottom = vertex_words(e.bottom);
  for (int j = 0; j < N; ++j) {
    const int k = zel_attr_list[j];
    const float t = top[k], btm = bottom[k];
    out.step[j] = fx::trunc((btm - t) * fx::kEdgeScale / dy);
    out.value[j] =
        fx::trunc(t * fx::kVertexScale - static_cast<float>(fx::mul(pre, out.step[j]) >> fx::kVertexBits));
  }
  out.z = out.zstep = 0.0f;
  if constexpr (Depth) {
    if (!(e.top->z > 0.0f && e.bottom->z > 0.0f)) return false;
    out.z = fx::kDepthScale / e.top->z;
    out.zstep = (fx::kVertexScale * fx::kDepthScale / e.bottom->z - out.z * fx::kVertexScale) / dy;
    out.z -= static_cast<float>(pre) * out.zstep / fx::kVertexScale;
  }

  int above;
  if (!clip_rows(first, end, above)) return false;
  if (above < 0) {
    for (int j = 0; j < N; ++j) out.value[j] = fx::sub(out.value[j], fx::mul(above, out.step[j]));
    if constexpr (Depth) out.z -= static_cast<float>(above) * out.zstep;
  }
  out.first = first;
  out.end = end;
  out.table = e.table;
  return true;
}

// One edge set up for the perspective stepper: x in 16.16 and the float
// words 1..m at row `first`, each with its change per row. Word m is the
// depth word 256 / z, the others the vertex word × 256 / z.
struct PerspectiveSteps {
  int first, end;   // rows [first, end), clipped to the viewport
  zel_edge* table;  // zel_left_edges or zel_right_edges
  std::int32_t x, xstep;
  float value[ZEL_MAXV], step[ZEL_MAXV];
};

// Plain: edge a–b for the perspective stepper, words 1..m of zel_attr_list.
// Every word is pre-stepped back to the lower boundary of the first row,
// whatever the edge's height. False when it covers no row of the viewport.
inline bool perspective_edge(const zel_vtx* a, const zel_vtx* b, int m, PerspectiveSteps& out) {
  const EdgeEnds e = edge_ends(a, b);
  if (!(e.top->z > 0.0f && e.bottom->z > 0.0f)) return false;

  std::int32_t top_y;
  int first, end;
  if (!edge_rows(e, top_y, first, end)) return false;

  const float dy = e.bottom->y - e.top->y;
  const float k = fx::kVertexScale / dy;  // per row
  const float frac = e.top->y - static_cast<float>(top_y & ~fx::kVertexFraction);
  const float f = frac / fx::kVertexScale - 1.0f;

  out.xstep = fx::trunc((e.bottom->x - e.top->x) * k * fx::kVertexScale);
  out.x = fx::trunc(e.top->x * fx::kVertexScale - f * static_cast<float>(out.xstep));

  out.value[m] = fx::kDepthScale / e.top->z;
  out.step[m] = (fx::kDepthScale / e.bottom->z - out.value[m]) * k;
  out.value[m] -= f * out.step[m];
  const VertexWords top = vertex_words(e.top), bottom = vertex_words(e.bottom);
  for (int j = 1; j < m; ++j) {
    const int kj = zel_attr_list[j];
    out.value[j] = top[kj] * fx::kDepthScale / e.top->z;
    out.step[j] = (bottom[kj] * fx::kDepthScale / e.bottom->z - out.value[j]) * k;
    out.value[j] -= f * out.step[j];
  }

  int above;
  if (!clip_rows(first, end, above)) return false;
  if (above < 0) {
    out.x = fx::sub(out.x, fx::mul(above, out.xstep));
    for (int j = 1; j <= m; ++j) out.value[j] -= static_cast<float>(above) * out.step[j];
  }
  out.first = first;
  out.end = end;
  out.table = e.table;
  return true;
}

// A triangle's three edges side by side: lane e is the edge from top[e]
// down to bottom[e] (top[e]->y <= bottom[e]->y); edge 0 runs from the top
// vertex to the bottom one, 1 from the top to the middle, 2 from the middle
// to the bottom. Bit e of `covered` is set when edge e writes a row.
struct TriangleEdges {
  alignas(16) std::int32_t first[4], end[4];
  alignas(16) std::int32_t value[5][4], step[5][4];
  alignas(16) float z[4], zstep[4];
  int covered;

  // What the triangle walker reads, also offered by a lane of a batch.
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

// Plain: the three edges, one after another, for the attribute list Words
// (zel_attr_list as a mask, fixed at compile time).
template <int Words>
inline void triangle_edges(const zel_vtx* const* top, const zel_vtx* const* bottom, TriangleEdges& out) {
  constexpr int N = integer_words(Words);
  out.covered = 0;
  for (int e = 0; e < 3; ++e) {
    EdgeSteps a;
    if (!edge<N, has_depth(Words)>(top[e], bottom[e], a)) continue;
    out.first[e] = a.first, out.end[e] = a.end;
    for (int j = 0; j < N; ++j) out.value[j][e] = a.value[j], out.step[j][e] = a.step[j];
    out.z[e] = a.z, out.zstep[e] = a.zstep;
    out.covered |= 1 << e;
  }
}

#if SYKSY_SIMD_SSE2
// Four lanes, mirrors edge for the three edges at once. The words stay in
// registers and only the vertex halves that hold them are read.
template <int Words>
[[gnu::always_inline]] inline void triangle_edges4(const zel_vtx* const* top, const zel_vtx* const* bottom,
                                                   TriangleEdges& out) {
  constexpr int N = integer_words(Words);
  constexpr bool Depth = has_depth(Words);
  constexpr bool high = Depth || nth_word(Words, N - 1) >= 4;
  __m128 t[8], b[8];
  transpose3(top, t, high);
  transpose3(bottom, b, high);
  const __m128i top_y = fx::trunc4_nan_min(t[1]);
  __m128i first = _mm_srai_epi32(top_y, fx::kVertexBits);
  __m128i end = _mm_srai_epi32(fx::trunc4_nan_min(b[1]), fx::kVertexBits);
  const __m128 dy = _mm_sub_ps(b[1], t[1]);
  const __m128i pre = _mm_andnot_si128(
      _mm_castps_si128(_mm_cmple_ps(dy, _mm_set1_ps(fx::kPreStepAbove))),
      _mm_sub_epi32(_mm_and_si128(top_y, _mm_set1_epi32(fx::kVertexFraction)), _mm_set1_epi32(fx::kVertexOne)));
  __m128i value[N], step[N];
  for (int j = 0; j < N; ++j) {
    const int k = nth_word(Words, j);
    step[j] = fx::trunc4_nan_min(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(b[k], t[k]), _mm_set1_ps(fx::kEdgeScale)), dy));
    const __m128 pre_part = _mm_cvtepi32_ps(_mm_srai_epi32(mul4(pre, step[j]), fx::kVertexBits));
    value[j] = fx::trunc4_nan_min(_mm_sub_ps(_mm_mul_ps(t[k], _mm_set1_ps(fx::kVertexScale)), pre_part));
  }
  // Lanes that write a row: first < end, depths in front, not wholly below or above the viewport.
  int ok = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(first, end)));
  __m128 zv = _mm_setzero_ps(), zs = _mm_setzero_ps();
  if constexpr (Depth) {
    ok &= _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(t[7], _mm_setzero_ps()), _mm_cmpgt_ps(b[7], _mm_setzero_ps())));
    zv = _mm_div_ps(_mm_set1_ps(fx::kDepthScale), t[7]);
    zs = _mm_div_ps(_mm_sub_ps(_mm_div_ps(_mm_set1_ps(fx::kVertexScale * fx::kDepthScale), b[7]),
                               _mm_mul_ps(zv, _mm_set1_ps(fx::kVertexScale))),
                    dy);
    zv = _mm_sub_ps(zv, _mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(pre), zs), _mm_set1_ps(fx::kVertexScale)));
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
    for (int j = 0; j < N; ++j) value[j] = _mm_sub_epi32(value[j], mul4(skip, step[j]));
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
}
#endif

#if SYKSY_SIMD_AVX2
// One edge of eight triangles: rows [first, end), clipped; lanes of `writes`
// set where it writes a row.
template <int N>
struct EdgeLanes8 {
  __m256i first, end, writes;
  __m256i value[N], step[N];
};

// Eight lanes, mirrors edge for the edge from the vertex words tw to bw of
// every triangle, without a depth word.
template <int Words>
ZEL_LANES8 void edge8(const __m256* tw, const __m256* bw, EdgeLanes8<integer_words(Words)>& out) {
  constexpr int N = integer_words(Words);
  static_assert(!has_depth(Words), "eight lanes carry no depth word");
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  const __m256i height = _mm256_set1_epi32(zel_height);
  const __m256i top_y = fx::trunc8_nan_min(tw[1]);
  __m256i first = _mm256_srai_epi32(top_y, fx::kVertexBits);
  __m256i end = _mm256_srai_epi32(fx::trunc8_nan_min(bw[1]), fx::kVertexBits);
  const __m256 dy = _mm256_sub_ps(bw[1], tw[1]);
  const __m256i pre = _mm256_andnot_si256(
      _mm256_castps_si256(_mm256_cmp_ps(dy, _mm256_set1_ps(fx::kPreStepAbove), _CMP_LE_OQ)),
      _mm256_sub_epi32(_mm256_and_si256(top_y, _mm256_set1_epi32(fx::kVertexFraction)),
                       _mm256_set1_epi32(fx::kVertexOne)));
  for (int j = 0; j < N; ++j) {
    const int k = nth_word(Words, j);
    out.step[j] = fx::trunc8_nan_min(
        _mm256_div_ps(_mm256_mul_ps(_mm256_sub_ps(bw[k], tw[k]), _mm256_set1_ps(fx::kEdgeScale)), dy));
    const __m256 pre_part =
        _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_mullo_epi32(pre, out.step[j]), fx::kVertexBits));
    out.value[j] = fx::trunc8_nan_min(_mm256_sub_ps(_mm256_mul_ps(tw[k], _mm256_set1_ps(fx::kVertexScale)), pre_part));
  }
  __m256i writes = _mm256_cmpgt_epi32(end, first);
  writes = _mm256_andnot_si256(_mm256_cmpgt_epi32(first, _mm256_sub_epi32(height, one)), writes);
  writes = _mm256_andnot_si256(_mm256_cmpgt_epi32(one, end), writes);
  end = pick(_mm256_cmpgt_epi32(end, height), height, end);
  const __m256i clipped = _mm256_cmpgt_epi32(zero, first);
  const __m256i skip = _mm256_and_si256(clipped, first);  // rows above the viewport, negative
  for (int j = 0; j < N; ++j) out.value[j] = _mm256_sub_epi32(out.value[j], _mm256_mullo_epi32(skip, out.step[j]));
  out.first = _mm256_andnot_si256(clipped, first);
  out.end = end;
  out.writes = writes;
}
#endif

#if SYKSY_SIMD_SSE2
template <int N>
struct EdgeLanes4 {
  __m128i first, end, writes;
  __m128i value[N], step[N];
};

// Four lanes, mirrors edge8.
template <int Words>
ZEL_LANES4 void edge4(const __m128* tw, const __m128* bw, EdgeLanes4<integer_words(Words)>& out) {
  constexpr int N = integer_words(Words);
  static_assert(!has_depth(Words), "a batch carries no depth word");
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
  const __m128i height = _mm_set1_epi32(zel_height);
  const __m128i top_y = fx::trunc4_nan_min(tw[1]);
  __m128i first = _mm_srai_epi32(top_y, fx::kVertexBits);
  __m128i end = _mm_srai_epi32(fx::trunc4_nan_min(bw[1]), fx::kVertexBits);
  const __m128 dy = _mm_sub_ps(bw[1], tw[1]);
  const __m128i pre = _mm_andnot_si128(
      _mm_castps_si128(_mm_cmple_ps(dy, _mm_set1_ps(fx::kPreStepAbove))),
      _mm_sub_epi32(_mm_and_si128(top_y, _mm_set1_epi32(fx::kVertexFraction)), _mm_set1_epi32(fx::kVertexOne)));
  for (int j = 0; j < N; ++j) {
    const int k = nth_word(Words, j);
    out.step[j] = fx::trunc4_nan_min(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(bw[k], tw[k]), _mm_set1_ps(fx::kEdgeScale)), dy));
    const __m128 pre_part = _mm_cvtepi32_ps(_mm_srai_epi32(mul4(pre, out.step[j]), fx::kVertexBits));
    out.value[j] = fx::trunc4_nan_min(_mm_sub_ps(_mm_mul_ps(tw[k], _mm_set1_ps(fx::kVertexScale)), pre_part));
  }
  __m128i writes = _mm_cmpgt_epi32(end, first);
  writes = _mm_andnot_si128(_mm_cmpgt_epi32(first, _mm_sub_epi32(height, one)), writes);
  writes = _mm_andnot_si128(_mm_cmpgt_epi32(one, end), writes);
  end = pick(_mm_cmpgt_epi32(end, height), height, end);
  const __m128i clipped = _mm_cmpgt_epi32(zero, first);
  const __m128i skip = _mm_and_si128(clipped, first);  // rows above the viewport, negative
  for (int j = 0; j < N; ++j) out.value[j] = _mm_sub_epi32(out.value[j], mul4(skip, out.step[j]));
  out.first = _mm_andnot_si128(clipped, first);
  out.end = end;
  out.writes = writes;
}
#endif

// ---- Middle row -----------------------------------------------------------

// Plain: the walker's checks. Edge 0 covers rows [top, bottom); edges 1 and
// 2 meet at row `split` (top when edge 1 writes nothing, bottom when edge 2
// does not). False when the edges do not cover the rows so.
template <class Edges>
inline bool rows_meet(const Edges& e, int top, int bottom, int& split) {
  if (!(e.edges() & 1) || e.first_row(0) != top || e.end_row(0) != bottom) return false;
  const bool upper = e.edges() & 2, lower = e.edges() & 4;
  split = upper ? e.end_row(1) : top;
  if (upper ? e.first_row(1) != top : !lower) return false;
  return lower ? e.first_row(2) == split && e.end_row(2) == bottom : split == bottom;
}

// Plain: words 0..N − 1 at both ends of row `middle`, from which the filler
// takes its gradients: the long edge's and the short edge's there.
template <int N, class Edges>
inline void middle_words(const Edges& e, int middle, int split, bool long_left, zel_edge& left, zel_edge& right) {
  const auto at = [&e, middle](int k, zel_edge& out) {
    const std::int32_t rows = middle - e.first_row(k);
    for (int j = 0; j < N; ++j) out.word[j] = fx::add(e.word(j, k), fx::mul(rows, e.word_step(j, k)));
  };
  at(0, long_left ? left : right);
  at(middle < split ? 1 : 2, long_left ? right : left);
}

#if SYKSY_SIMD_AVX2
// Eight lanes, mirrors rows_meet for edges e[0..2] (as triangle_edges
// numbers them) and rows [top, bottom): the lanes that pass, and `split`.
template <int N>
ZEL_LANES8 __m256i rows_meet8(const EdgeLanes8<N>* e, __m256i top, __m256i bottom, __m256i& split) {
  split = pick(e[1].writes, e[1].end, top);
  __m256i valid = _mm256_and_si256(e[0].writes, _mm256_and_si256(equal(e[0].first, top), equal(e[0].end, bottom)));
  valid = _mm256_and_si256(valid, pick(e[1].writes, equal(e[1].first, top), e[2].writes));
  return _mm256_and_si256(valid, pick(e[2].writes, _mm256_and_si256(equal(e[2].first, split), equal(e[2].end, bottom)),
                                      equal(split, bottom)));
}

// Eight lanes, mirrors middle_words at the middle row of [top, bottom), as
// polygon_rows (spans.h) finds it.
template <int N>
ZEL_LANES8 void middle_words8(const EdgeLanes8<N>* e, __m256i top, __m256i bottom, __m256i split, __m256i long_left,
                              __m256i* left, __m256i* right) {
  const __m256i middle = _mm256_srai_epi32(_mm256_add_epi32(top, bottom), 1);
  const __m256i upper_half = _mm256_cmpgt_epi32(split, middle);
  const __m256i long_rows = _mm256_sub_epi32(middle, e[0].first);
  const __m256i short_rows = _mm256_sub_epi32(middle, pick(upper_half, e[1].first, e[2].first));
  for (int j = 0; j < N; ++j) {
    const __m256i at_long = _mm256_add_epi32(e[0].value[j], _mm256_mullo_epi32(long_rows, e[0].step[j]));
    const __m256i at_short =
        _mm256_add_epi32(pick(upper_half, e[1].value[j], e[2].value[j]),
                         _mm256_mullo_epi32(short_rows, pick(upper_half, e[1].step[j], e[2].step[j])));
    left[j] = pick(long_left, at_long, at_short);
    right[j] = pick(long_left, at_short, at_long);
  }
}
#endif

#if SYKSY_SIMD_SSE2
// Four lanes, mirrors rows_meet8.
template <int N>
ZEL_LANES4 __m128i rows_meet4(const EdgeLanes4<N>* e, __m128i top, __m128i bottom, __m128i& split) {
  split = pick(e[1].writes, e[1].end, top);
  __m128i valid = _mm_and_si128(e[0].writes, _mm_and_si128(equal(e[0].first, top), equal(e[0].end, bottom)));
  valid = _mm_and_si128(valid, pick(e[1].writes, equal(e[1].first, top), e[2].writes));
  return _mm_and_si128(valid, pick(e[2].writes, _mm_and_si128(equal(e[2].first, split), equal(e[2].end, bottom)),
                                   equal(split, bottom)));
}

// Four lanes, mirrors middle_words8.
template <int N>
ZEL_LANES4 void middle_words4(const EdgeLanes4<N>* e, __m128i top, __m128i bottom, __m128i split, __m128i long_left,
                              __m128i* left, __m128i* right) {
  const __m128i middle = _mm_srai_epi32(_mm_add_epi32(top, bottom), 1);
  const __m128i upper_half = _mm_cmpgt_epi32(split, middle);
  const __m128i long_rows = _mm_sub_epi32(middle, e[0].first);
  const __m128i short_rows = _mm_sub_epi32(middle, pick(upper_half, e[1].first, e[2].first));
  for (int j = 0; j < N; ++j) {
    const __m128i at_long = _mm_add_epi32(e[0].value[j], mul4(long_rows, e[0].step[j]));
    const __m128i at_short = _mm_add_epi32(pick(upper_half, e[1].value[j], e[2].value[j]),
                                           mul4(short_rows, pick(upper_half, e[1].step[j], e[2].step[j])));
    left[j] = pick(long_left, at_long, at_short);
    right[j] = pick(long_left, at_short, at_long);
  }
}
#endif

// ---- Gradients ------------------------------------------------------------

// Plain: the middle row's width, in 8.8 pixels (shift kVertexBits) or whole
// pixels (kEdgeBits); and the change per pixel of word k along it, going
// left. The fillers give a sliver narrower than the unit zero steps.
inline std::int32_t middle_width(const zel_edge& left, const zel_edge& right, int shift) {
  return fx::sub(right.word[0], left.word[0]) >> shift;
}
inline std::int32_t gradient(const zel_edge& left, const zel_edge& right, int k, std::int32_t width) {
  return fx::div(fx::sub(left.word[k], right.word[k]), width);
}

#if SYKSY_SIMD_AVX2
// Eight lanes, mirrors middle_width (8.8 pixels) and gradient for words 1
// and 2 of the middle row's ends; zero for a sliver.
ZEL_LANES8 void texture_gradients8(const __m256i* left, const __m256i* right, __m256i* out) {
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i span = _mm256_srai_epi32(_mm256_sub_epi32(right[0], left[0]), fx::kVertexBits);
  const __m256i empty = _mm256_cmpeq_epi32(span, _mm256_setzero_si256());
  const __m256i divisor = _mm256_or_si256(span, _mm256_and_si256(empty, one));
  for (int c = 0; c < 2; ++c)
    out[c] = _mm256_andnot_si256(empty, divide8(_mm256_sub_epi32(left[1 + c], right[1 + c]), divisor));
}
#endif

#if SYKSY_SIMD_SSE2
// Four lanes, mirrors texture_gradients8.
ZEL_LANES4 void texture_gradients4(const __m128i* left, const __m128i* right, __m128i* out) {
  const __m128i one = _mm_set1_epi32(1);
  const __m128i span = _mm_srai_epi32(_mm_sub_epi32(right[0], left[0]), fx::kVertexBits);
  const __m128i empty = _mm_cmpeq_epi32(span, _mm_setzero_si128());
  const __m128i divisor = _mm_or_si128(span, _mm_and_si128(empty, one));
  for (int c = 0; c < 2; ++c)
    out[c] = _mm_andnot_si128(empty, divide4(_mm_sub_epi32(left[1 + c], right[1 + c]), divisor));
}
#endif

}  // namespace zel_setup
