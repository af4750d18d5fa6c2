#pragma once
// Four packed points (x, y, z triples) at a time, as three lanes of x, y and
// z. Each lane computes exactly what the scalar code does for its point: the
// same operations in the same order, no fused multiply-add.
#include "simd.h"
#if SYKSY_SIMD_SSE2
#include <emmintrin.h>

#include "zel_math.h"

struct zel_points4 {
  __m128 x, y, z;
};

// 12 floats from p: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
inline zel_points4 zel_load_points4(const zel_fp* p) {
  const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
  const __m128 b2c1 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2));
  const __m128 a1b0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1));
  const __m128 b3c2 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));
  const __m128 a2b1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2));
  const __m128 c0c3 = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));
  return {_mm_shuffle_ps(a, b2c1, _MM_SHUFFLE(2, 0, 3, 0)), _mm_shuffle_ps(a1b0, b3c2, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(a2b1, c0c3, _MM_SHUFFLE(2, 0, 2, 0))};
}

inline void zel_store_points4(zel_fp* p, const zel_points4& v) {
  const __m128 x0y0 = _mm_shuffle_ps(v.x, v.y, _MM_SHUFFLE(0, 0, 0, 0));
  const __m128 z0x1 = _mm_shuffle_ps(v.z, v.x, _MM_SHUFFLE(1, 1, 0, 0));
  const __m128 y1z1 = _mm_shuffle_ps(v.y, v.z, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 x2y2 = _mm_shuffle_ps(v.x, v.y, _MM_SHUFFLE(2, 2, 2, 2));
  const __m128 z2x3 = _mm_shuffle_ps(v.z, v.x, _MM_SHUFFLE(3, 3, 2, 2));
  const __m128 y3z3 = _mm_shuffle_ps(v.y, v.z, _MM_SHUFFLE(3, 3, 3, 3));
  _mm_storeu_ps(p, _mm_shuffle_ps(x0y0, z0x1, _MM_SHUFFLE(2, 0, 2, 0)));
  _mm_storeu_ps(p + 4, _mm_shuffle_ps(y1z1, x2y2, _MM_SHUFFLE(2, 0, 2, 0)));
  _mm_storeu_ps(p + 8, _mm_shuffle_ps(z2x3, y3z3, _MM_SHUFFLE(2, 0, 2, 0)));
}

// m·p with the translation, in the order of zel_transf_vects:
// ((m0·x + m1·y) + m2·z) + m3.
inline zel_points4 zel_transform4(const __m128* m, const zel_points4& p) {
  auto row = [&](int r) {
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m[r * 4], p.x), _mm_mul_ps(m[r * 4 + 1], p.y)),
                                 _mm_mul_ps(m[r * 4 + 2], p.z)),
                      m[r * 4 + 3]);
  };
  return {row(0), row(1), row(2)};
}

// The twelve entries of m that a point transform reads, each in all lanes.
inline void zel_broadcast_matrix(const zel_fp* m, __m128* out) {
  for (int k = 0; k < 12; k++) out[k] = _mm_set1_ps(m[k]);
}

// Whether count points of src can go to dst block by block: each block is
// read before it is written, so in place or apart, never overlapping.
inline bool zel_blocks_apart(const zel_fp* src, const zel_fp* dst, int count) {
  return dst == src || dst + 3 * count <= src || src + 3 * count <= dst;
}

// Points [done, count) of src through m into dst, as many whole blocks of
// four as there are; each(first point, block) sees every block transformed.
// Returns the points done.
template <class Each>
[[gnu::always_inline]] inline int zel_transform_fours(const zel_fp* m, const zel_fp* src, zel_fp* dst, int count,
                                                      int done, Each each) {
  __m128 mm[12];
  zel_broadcast_matrix(m, mm);
  for (; done + 4 <= count; done += 4) {
    const zel_points4 p = zel_transform4(mm, zel_load_points4(src + done * 3));
    zel_store_points4(dst + done * 3, p);
    each(done, p);
  }
  return done;
}
#endif
