// Vector and matrix routines. Rounding points matter: products that the
// formulas share are rounded to float once and reused, and the build forbids
// fused multiply-adds, so results are the same on every machine.
#include "zel_matr.h"

#include "points4.h"
#include "simd.h"

#include <cmath>
#include <cstring>

namespace {

// The engine's up vector.
constexpr zel_fp UP[3] = {0.0f, 0.0f, -1.0f};

zel_fp scratch_product[ZEL_MATRIX];  // zel_matrixmul_4x4: dst may alias a or b
zel_fp scratch_roll[ZEL_MATRIX];     // zel_camera_lookat's roll matrix

// Angle in engine units to radians: double multiply, rounded to float.
zel_fp to_radians(zel_fp units) { return static_cast<zel_fp>(units * ANGLE_UNIT); }

zel_fp fsin(zel_fp x) { return static_cast<zel_fp>(std::sin(static_cast<double>(x))); }
zel_fp fcos(zel_fp x) { return static_cast<zel_fp>(std::cos(static_cast<double>(x))); }

}  // namespace

void zel_init_qmatr(zel_fp* m) {
  for (int k = 0; k < ZEL_MATRIX; k++) m[k] = 0.0f;
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void zel_calc_qrot(zel_fp* m, zel_fp a, zel_fp b, zel_fp c) {
  const zel_fp A = to_radians(a), B = to_radians(b), C = to_radians(c);
  const zel_fp sa = fsin(A), ca = fcos(A);
  const zel_fp sb = fsin(B), cb = fcos(B);
  const zel_fp sc = fsin(C), cc = fcos(C);
  const zel_fp nsc_sa = -sc * sa;  // rounded once, shared by m0 and m2
  const zel_fp ncc_sa = -cc * sa;  // rounded once, shared by m4 and m6
  m[0] = cb * cc + nsc_sa * sb;
  m[1] = sc * ca;
  m[2] = nsc_sa * cb - cc * sb;
  m[4] = ncc_sa * sb - sc * cb;
  m[5] = ca * cc;
  m[6] = ncc_sa * cb + sc * sb;
  m[8] = sb * ca;
  m[9] = sa;
  m[10] = cb * ca;
}

void zel_matrixmul_4x4(const zel_fp* a, const zel_fp* b, zel_fp* dst) {
  for (int r = 0; r < 4; r++) {
    for (int c = 0; c < 4; c++) {
      zel_fp acc = 0.0f;
      for (int k = 0; k < 4; k++) acc += a[r * 4 + k] * b[k * 4 + c];
      scratch_product[r * 4 + c] = acc;
    }
  }
  std::memcpy(dst, scratch_product, sizeof scratch_product);
}

void zel_transf_vects(int count, const zel_fp* m, const zel_fp* src, zel_fp* dst) {
  // Hot: every vertex of every visible object, every frame.
  int done = 0;
#if SYKSY_SIMD_SSE2
  if (simd_sse2() && zel_blocks_apart(src, dst, count) && count >= 4)
    done = zel_transform_fours(m, src, dst, count, 0, [](int, const zel_points4&) {});
#endif
  for (int i = count - 1; i >= done; i--) zel_transf_point(m, src + i * 3, dst + i * 3);
}

void zel_inverse_rotate(const zel_fp* m, const zel_fp* v, zel_fp* out) {
  const zel_fp x = v[0], y = v[1], z = v[2];
  out[0] = m[0] * x + m[4] * y + m[8] * z;
  out[1] = m[1] * x + m[5] * y + m[9] * z;
  out[2] = m[2] * x + m[6] * y + m[10] * z;
}

void zel_axis_rotation(zel_fp* axis, zel_fp* out, zel_fp angle) {
  for (int k = 0; k < ZEL_MATRIX; k++) out[k] = 0.0f;
  zel_normalizevector(axis);
  const zel_fp h = angle * 0.5f;
  const zel_fp s = fsin(h), w = fcos(h);
  const zel_fp x = axis[0] * s, y = axis[1] * s, z = axis[2] * s;
  out[15] = 1.0f;
  out[0] = 1.0f - 2.0f * (y * y + z * z);
  out[1] = 2.0f * (x * y - w * z);
  out[2] = 2.0f * (x * z + w * y);
  out[4] = 2.0f * (x * y + w * z);
  out[5] = 1.0f - 2.0f * (x * x + z * z);
  out[6] = 2.0f * (y * z - w * x);
  out[8] = 2.0f * (x * z - w * y);
  out[9] = 2.0f * (y * z + w * x);
  out[10] = 1.0f - 2.0f * (x * x + y * y);
}

void zel_camera_lookat(zel_fp* m, const zel_fp* dir, zel_fp roll) {
  zel_fp* row0 = m;
  zel_fp* row1 = m + 4;
  zel_fp* row2 = m + 8;
  row2[0] = -dir[0];
  row2[1] = -dir[1];
  row2[2] = -dir[2];
  zel_normalizevector(row2);
  zel_crossproduct(row2, UP, row0);
  zel_normalizevector(row0);
  zel_crossproduct(row2, row0, row1);
  zel_normalizevector(row1);
  zel_axis_rotation(row2, scratch_roll, to_radians(roll));
  zel_matrixmul_4x4(m, scratch_roll, m);
}
