#pragma once
// Matrices: 16 zel_fp, row-major, four rows of four. A point is a column
// vector: x' = m0·x + m1·y + m2·z + m3 (rows 1 and 2 alike); the rotation
// part is m0–m2, m4–m6, m8–m10, the translation column m3, m7, m11. The bottom
// row is 0 0 0 1 and no point transform reads it. In a product A·B, B acts
// first. Angles are engine units (1024 per turn) unless said otherwise.
#include "zel_math.h"

inline constexpr int ZEL_MATRIX = 16;  // floats per matrix

// m = identity.
void zel_init_qmatr(zel_fp* m);
// Writes the nine rotation entries Rz(−c)·Rx(a)·Ry(−b); translation column and
// bottom row are left as they were.
void zel_calc_qrot(zel_fp* m, zel_fp a, zel_fp b, zel_fp c);
// dst = a·b over all 16 entries; dst may be a or b. Not re-entrant (static scratch).
void zel_matrixmul_4x4(const zel_fp* a, const zel_fp* b, zel_fp* dst);
// out = m·p for one point (translation added), in the order every wide form
// keeps: ((m0·x + m1·y) + m2·z) + m3. out may be p.
inline void zel_transf_point(const zel_fp* m, const zel_fp* p, zel_fp* out) {
  const zel_fp x = p[0], y = p[1], z = p[2];
  out[0] = m[0] * x + m[1] * y + m[2] * z + m[3];
  out[1] = m[4] * x + m[5] * y + m[6] * z + m[7];
  out[2] = m[8] * x + m[9] * y + m[10] * z + m[11];
}
// dst[i] = m·src[i] for count points (translation added); dst may be src.
// count ≤ 0 does nothing.
void zel_transf_vects(int count, const zel_fp* m, const zel_fp* src, zel_fp* dst);
// out = (rotation part of m)ᵀ·v; out may be v.
void zel_inverse_rotate(const zel_fp* m, const zel_fp* v, zel_fp* out);
// out = rotation about axis by angle radians (all 16 entries written).
// Normalises axis in place.
void zel_axis_rotation(zel_fp* axis, zel_fp* out, zel_fp angle);
// Camera rotation looking along dir with roll (engine units) about the view
// direction; m must be the identity on entry. Not re-entrant.
void zel_camera_lookat(zel_fp* m, const zel_fp* dir, zel_fp roll);
