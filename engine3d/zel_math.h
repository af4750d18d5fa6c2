#pragma once
// Vector helpers and the engine's angle unit. The engine computes in single
// precision; where a value goes through double (angles, sin/cos, sqrt) it is
// rounded back to float where it is stored.
#include "rasterizer.h"  // zel_fp

// Radians per engine angle unit (1024 units per full turn). Applied as a
// double multiply; the product is rounded to float before sin/cos.
inline constexpr double ANGLE_UNIT = 0.006135923151542565;

// A vector is three consecutive zel_fp: x, y, z.

// out = a × b. out must not be a or b.
void zel_crossproduct(const zel_fp* a, const zel_fp* b, zel_fp* out);
// Scales v to length 1 in place; a vector of length 0 (or NaN) becomes (1, 0, 0).
void zel_normalizevector(zel_fp* v);
