#pragma once
// zel_fixed::trunc in four and eight lanes, for the wide set-up stages. Apart
// from fixed.h so that the formats themselves need no instruction-set header.
#include <cstdint>
#include <limits>

#include "fixed.h"
#include "lanes4.h"
#include "simd.h"
#if SYKSY_SIMD_SSE2
#include <emmintrin.h>
#endif
#if SYKSY_SIMD_AVX2
#include <immintrin.h>
#endif

namespace zel_fixed {

#if SYKSY_SIMD_SSE2
// trunc in four lanes. SSE2's conversion gives INT32_MIN for every value out
// of range and for NaN; the positive ones are mended to INT32_MAX.
// WebAssembly's saturates as trunc does and gives 0 for NaN, mended to
// INT32_MIN.
[[gnu::always_inline]] inline __m128i trunc4_nan_min(__m128 f) {
#if SYKSY_SIMD_WASM
  const v128_t r = wasm_i32x4_trunc_sat_f32x4(f);
  return wasm_v128_or(r, wasm_v128_andnot(wasm_i32x4_splat(std::numeric_limits<std::int32_t>::min()),
                                          wasm_f32x4_eq(f, f)));
#else
  const __m128i r = _mm_cvttps_epi32(f);
  const __m128i over = _mm_and_si128(_mm_cmpeq_epi32(r, _mm_set1_epi32(std::numeric_limits<std::int32_t>::min())),
                                     _mm_castps_si128(_mm_cmpgt_ps(f, _mm_setzero_ps())));
  return _mm_xor_si128(r, over);
#endif
}
#endif

#if SYKSY_SIMD_AVX2
// trunc in eight lanes, as trunc4_nan_min.
[[gnu::always_inline]] SYKSY_TARGET_AVX2 inline __m256i trunc8_nan_min(__m256 f) {
  const __m256i r = _mm256_cvttps_epi32(f);
  const __m256i over =
      _mm256_and_si256(_mm256_cmpeq_epi32(r, _mm256_set1_epi32(std::numeric_limits<std::int32_t>::min())),
                       _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_setzero_ps(), _CMP_GT_OQ)));
  return _mm256_xor_si256(r, over);
}
#endif

}  // namespace zel_fixed
