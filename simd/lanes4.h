#pragma once
// The four-lane operations whose SSE2 intrinsic Emscripten's SSE headers
// emulate lane by lane (scalar code, lrint) or in two operations: here in
// the target's own, one instruction where it has one. Each gives exactly
// what the SSE2 instruction gives, NaN and out-of-range values included, so
// the four-lane forms draw the same bytes at sse2 and simd128.
#include "simd.h"
#if SYKSY_SIMD_SSE2
#include <emmintrin.h>
#if SYKSY_SIMD_WASM
#include <wasm_simd128.h>
#endif

// minps: a where a < b, else b (also where either is NaN). WebAssembly's
// pmin(b, a) is b < a ? b : a with the operands turned round: the same.
[[gnu::always_inline]] inline __m128 lanes4_min(__m128 a, __m128 b) {
#if SYKSY_SIMD_WASM
  return wasm_f32x4_pmin(b, a);
#else
  return _mm_min_ps(a, b);
#endif
}

// maxps: a where a > b, else b.
[[gnu::always_inline]] inline __m128 lanes4_max(__m128 a, __m128 b) {
#if SYKSY_SIMD_WASM
  return wasm_f32x4_pmax(b, a);
#else
  return _mm_max_ps(a, b);
#endif
}

// cvttps2dq: toward zero; INT32_MIN for NaN and every value out of range.
// WebAssembly's conversion saturates and gives 0 for NaN: those lanes, the
// ones not below 2^31 in magnitude, take INT32_MIN.
[[gnu::always_inline]] inline __m128i lanes4_cvtt(__m128 f) {
#if SYKSY_SIMD_WASM
  const v128_t inside = wasm_f32x4_lt(wasm_f32x4_abs(f), wasm_f32x4_splat(2147483648.0f));
  return wasm_v128_bitselect(wasm_i32x4_trunc_sat_f32x4(f), wasm_i32x4_splat(static_cast<int>(0x80000000u)), inside);
#else
  return _mm_cvttps_epi32(f);
#endif
}

// cvttpd2dq: the two doubles toward zero into lanes 0 and 1, INT32_MIN for
// NaN and every value out of range; lanes 2 and 3 zero. WebAssembly's
// conversion saturates and gives 0 for NaN: those lanes take INT32_MIN.
[[gnu::always_inline]] inline __m128i lanes4_cvtt_pd(__m128d f) {
#if SYKSY_SIMD_WASM
  const v128_t inside = wasm_v128_and(wasm_f64x2_gt(f, wasm_f64x2_splat(-2147483649.0)),
                                      wasm_f64x2_lt(f, wasm_f64x2_splat(2147483648.0)));
  // The 64-bit lanes' masks in 32-bit lanes 0 and 1; lanes 2 and 3 keep their zeros.
  const v128_t keep = wasm_i32x4_shuffle(inside, wasm_i32x4_splat(-1), 0, 2, 4, 4);
  return wasm_v128_bitselect(wasm_i32x4_trunc_sat_f64x2_zero(f), wasm_i32x4_splat(static_cast<int>(0x80000000u)),
                             keep);
#else
  return _mm_cvttpd_epi32(f);
#endif
}

// The bits of a where mask is set, of b elsewhere: three operations in SSE2,
// one bitselect in WebAssembly.
[[gnu::always_inline]] inline __m128i lanes4_select(__m128i mask, __m128i a, __m128i b) {
#if SYKSY_SIMD_WASM
  return wasm_v128_bitselect(a, b, mask);
#else
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
#endif
}

// float → int32 toward zero, saturating at the limits, NaN to 0: WebAssembly's
// i32.trunc_sat_f32_s. Where SSE2 has no such instruction, `fallback` takes
// the values cvttss2si has no result for (it gives INT32_MIN for them).
template <int (*Fallback)(float)>
[[gnu::always_inline]] inline int lanes4_trunc_sat(float x) {
#if SYKSY_SIMD_WASM
  return wasm_i32x4_extract_lane(wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_splat(x)), 0);
#else
  const int r = _mm_cvttss_si32(_mm_set_ss(x));
  return r != static_cast<int>(0x80000000u) ? r : Fallback(x);
#endif
}
#endif
