#pragma once
// Vector helpers and the engine's angle unit. The engine computes in single
// precision; where a value goes through double (angles, sin/cos, sqrt) it is
// rounded back to float where it is stored.
#include <cmath>

#include "rasterizer.h"  // zel_fp

// Radians per engine angle unit (1024 units per full turn). Applied as a
// double multiply; the product is rounded to float before sin/cos.
inline constexpr double ANGLE_UNIT = 0.006135923151542565;

// A vector is three consecutive zel_fp: x, y, z.

// Inline: set-up and flat shading call these once per face.

// out = a × b. out must not be a or b.
inline void zel_crossproduct(const zel_fp* a, const zel_fp* b, zel_fp* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Scales v to length 1 in place; a vector of length 0 (or NaN) becomes (1, 0, 0).
inline void zel_normalizevector(zel_fp* v) {
  const zel_fp sum = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const zel_fp len = static_cast<zel_fp>(std::sqrt(static_cast<double>(sum)));
  if (!(len > 0.0f)) {  // also catches NaN
    v[0] = 1.0f;
    v[1] = 0.0f;
    v[2] = 0.0f;
    return;
  }
  const zel_fp r = 1.0f / len;
  v[0] *= r;
  v[1] *= r;
  v[2] *= r;
}
