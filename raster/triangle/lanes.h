#pragma once
// Vector helpers of the wide set-up stages: loading vertices side by side,
// lane selection and exact integer division. No set-up logic of their own.
// Internal to the rasterizer.
#include <cstdint>

#include "../fixed_lanes.h"
#include "../rasterizer.h"
#include "simd.h"

namespace zel_setup {

#if SYKSY_SIMD_SSE2
// Low 32 bits of each lane's product; the compiler picks the instructions
// for the target, one multiply where SSE4.1 has it.
[[gnu::always_inline]] inline __m128i mul4(__m128i a, __m128i b) {
  using Lanes = std::uint32_t __attribute__((vector_size(16)));
  return reinterpret_cast<__m128i>(reinterpret_cast<Lanes>(a) * reinterpret_cast<Lanes>(b));
}

// The words of three vertices side by side: w[k] lane e = word k of p[e];
// the second half (u2, v2, i, z) only when the caller reads it.
[[gnu::always_inline]] inline void transpose3(const zel_vtx* const* p, __m128* w, bool both_halves) {
  __m128 r0 = _mm_loadu_ps(&p[0]->x), r1 = _mm_loadu_ps(&p[1]->x), r2 = _mm_loadu_ps(&p[2]->x);
  __m128 r3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  w[0] = r0, w[1] = r1, w[2] = r2, w[3] = r3;
  if (!both_halves) return;
  __m128 h0 = _mm_loadu_ps(&p[0]->u2), h1 = _mm_loadu_ps(&p[1]->u2), h2 = _mm_loadu_ps(&p[2]->u2);
  __m128 h3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(h0, h1, h2, h3);
  w[4] = h0, w[5] = h1, w[6] = h2, w[7] = h3;
}

#define ZEL_LANES4 [[gnu::always_inline]] inline

// Four vertices' words side by side: w[k] lane l = word k of p[l]; words
// 4..7 only when the caller reads them.
ZEL_LANES4 void transpose4(const zel_vtx* const* p, __m128* w, bool both_halves) {
  for (int h = 0; h < (both_halves ? 2 : 1); ++h) {
    const auto row = [p, h](int l) __attribute__((always_inline)) { return _mm_loadu_ps(h ? &p[l]->u2 : &p[l]->x); };
    __m128 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    w[4 * h] = r0, w[4 * h + 1] = r1, w[4 * h + 2] = r2, w[4 * h + 3] = r3;
  }
}

// a / b toward zero for every lane, b != 0, as divide8 gives it: two lanes
// to a double division.
ZEL_LANES4 __m128i divide4(__m128i a, __m128i b) {
  const auto half = [](__m128i x, __m128i y) __attribute__((always_inline)) {
    return lanes4_cvtt_pd(_mm_div_pd(_mm_cvtepi32_pd(x), _mm_cvtepi32_pd(y)));
  };
  return _mm_unpacklo_epi64(half(a, b), half(_mm_unpackhi_epi64(a, a), _mm_unpackhi_epi64(b, b)));
}

// The four-lane twins of the eight-lane helpers below.
ZEL_LANES4 __m128 pick(__m128 yes, __m128 a, __m128 b) {
  return _mm_castsi128_ps(lanes4_select(_mm_castps_si128(yes), _mm_castps_si128(a), _mm_castps_si128(b)));
}
ZEL_LANES4 __m128i pick(__m128i yes, __m128i a, __m128i b) { return lanes4_select(yes, a, b); }
ZEL_LANES4 __m128i equal(__m128i a, __m128i b) { return _mm_cmpeq_epi32(a, b); }
ZEL_LANES4 int lane_bits(__m128i mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask)); }
ZEL_LANES4 __m128i finite(__m128 f) {
  const __m128i exponent = _mm_set1_epi32(0x7f800000);
  return _mm_xor_si128(_mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(f), exponent), exponent), _mm_set1_epi32(-1));
}
ZEL_LANES4 void store(std::int32_t* to, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v); }
#endif

#if SYKSY_SIMD_AVX2
#define ZEL_LANES8 [[gnu::always_inline]] SYKSY_TARGET_AVX2 inline

// Eight vertices' words side by side: w[k] lane l = word k of p[l].
ZEL_LANES8 void transpose8(const zel_vtx* const* p, __m256* w) {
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
ZEL_LANES8 __m128i divide4_exact(__m128i a, __m128i b) {
  return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(a), _mm256_cvtepi32_pd(b)));
}
ZEL_LANES8 __m256i divide8(__m256i a, __m256i b) {
  return _mm256_set_m128i(divide4_exact(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1)),
                          divide4_exact(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b)));
}

// Lanes of a where `yes` is set, of b elsewhere.
ZEL_LANES8 __m256 pick(__m256 yes, __m256 a, __m256 b) { return _mm256_blendv_ps(b, a, yes); }
ZEL_LANES8 __m256i pick(__m256i yes, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, yes); }
ZEL_LANES8 __m256i equal(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(a, b); }
// Bit l: lane l of the mask set.
ZEL_LANES8 int lane_bits(__m256i mask) { return _mm256_movemask_ps(_mm256_castsi256_ps(mask)); }
ZEL_LANES8 __m256i finite(__m256 f) {
  const __m256i exponent = _mm256_set1_epi32(0x7f800000);
  return _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(f), exponent), exponent),
                          _mm256_set1_epi32(-1));
}
ZEL_LANES8 void store(std::int32_t* to, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(to), v); }
#endif

}  // namespace zel_setup
