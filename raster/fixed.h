#pragma once
// Fixed-point and conversion helpers of the rasterizer. All integer
// arithmetic here is 32-bit two's complement and wraps modulo 2^32.
#include <cstdint>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel_fixed {

// float → int32 toward zero. Values beyond the int32 range clamp to the
// nearest limit; NaN gives INT32_MIN (what x86's cvttss2si yields for it).
inline std::int32_t trunc(float f) {
#if defined(__SSE2__)
  // The instruction gives INT32_MIN for every value out of range and NaN;
  // only the positive ones need mending.
  const std::int32_t r = _mm_cvttss_si32(_mm_set_ss(f));
  if (r == std::numeric_limits<std::int32_t>::min() && f > 0.0f) [[unlikely]]
    return std::numeric_limits<std::int32_t>::max();
  return r;
#else
  if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (f > -2147483648.0f) return static_cast<std::int32_t>(f);
  return std::numeric_limits<std::int32_t>::min();  // ≤ −2^31 or NaN
#endif
}

// a + b, a − b and a × b modulo 2^32.
inline std::int32_t add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// a / b rounded toward zero; b ≠ 0. INT32_MIN / −1 wraps to INT32_MIN
// instead of trapping.
inline std::int32_t div(std::int32_t a, std::int32_t b) {
  if (b == -1) return sub(0, a);
  return a / b;
}

}  // namespace zel_fixed
