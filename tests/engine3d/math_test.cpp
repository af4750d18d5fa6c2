/*
 * Checks the vector and matrix helpers on matrices of 16 floats stored row by row, with the
 * translation in entries 3, 7 and 11. Several tests build a matrix, send points through
 * zel_transf_vects and compare. Comparison is exact where the order of rounding is part of the
 * result, and has a tolerance where trigonometry or a round trip leaves small errors.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "zel_matr.h"

namespace {

using Mat = std::array<zel_fp, ZEL_MATRIX>;

Mat identity() {
  Mat m;
  zel_init_qmatr(m.data());
  return m;
}

// Gives uneven entries, so a swapped row and column or a wrong index changes the result. For seed
// 0.5, entry 3 is 0.5 × 4 − 0.37 × (9 % 7) = 1.26.
Mat sample(float seed) {
  Mat m;
  for (int k = 0; k < ZEL_MATRIX; k++) m[k] = seed * static_cast<float>(k + 1) - 0.37f * static_cast<float>(k * k % 7);
  return m;
}

}  // namespace

// A zero vector has no direction and dividing by its length would give NaN, so a fixed unit vector
// comes back instead.
TEST(Normalize, ZeroVectorBecomesUnitX) {
  zel_fp v[3] = {0.0f, 0.0f, 0.0f};
  zel_normalizevector(v);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 0.0f);
}

TEST(Normalize, ScalesToUnitLength) {
  zel_fp v[3] = {3.0f, 0.0f, -4.0f};
  zel_normalizevector(v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_FLOAT_EQ(v[2], -0.8f);
}

TEST(CalcQrot, ZeroAnglesKeepIdentity) {
  Mat m = identity();
  zel_calc_qrot(m.data(), 0, 0, 0);
  EXPECT_EQ(m, identity());
}

TEST(CalcQrot, QuarterTurnAboutX) {
  Mat m = identity();
  m[3] = 7.0f;  // translation column is not touched
  zel_calc_qrot(m.data(), 256, 0, 0);
  EXPECT_EQ(m[3], 7.0f);
  const zel_fp p[3] = {0.0f, 1.0f, 0.0f};
  zel_fp q[3];
  zel_transf_vects(1, m.data(), p, q);
  EXPECT_EQ(q[0], 7.0f);  // y axis turns into z; x only gets the translation
  EXPECT_NEAR(q[1], 0.0f, 1e-6f);
  EXPECT_EQ(q[2], 1.0f);
  EXPECT_EQ(m[9], 1.0f);   // sin of a quarter turn
  EXPECT_EQ(m[6], -1.0f);
}

TEST(CalcQrot, SharedProductsAreRoundedOnce) {
  // m0 and m2 share −sin C·sin A; with a, b, c all nonzero each entry must
  // match the formula evaluated in floats with that product rounded first.
  Mat m = identity();
  zel_calc_qrot(m.data(), 37, 101, 555);
  // The product is taken in double and rounded once, as are the sines and cosines below; float
  // arithmetic could change the last bit and fail the exact comparisons.
  const auto f = [](double units) { return static_cast<float>(units * ANGLE_UNIT); };
  const float A = f(37), B = f(101), C = f(555);
  const float sa = static_cast<float>(std::sin(double(A))), ca = static_cast<float>(std::cos(double(A)));
  const float sb = static_cast<float>(std::sin(double(B))), cb = static_cast<float>(std::cos(double(B)));
  const float sc = static_cast<float>(std::sin(double(C))), cc = static_cast<float>(std::cos(double(C)));
  const float t1 = -sc * sa, t2 = -cc * sa;
  EXPECT_EQ(m[0], cb * cc + t1 * sb);
  EXPECT_EQ(m[2], t1 * cb - cc * sb);
  EXPECT_EQ(m[4], t2 * sb - sc * cb);
  EXPECT_EQ(m[6], t2 * cb + sc * sb);
  EXPECT_EQ(m[8], sb * ca);
}

TEST(MatrixMul, AliasedDestinationGivesSameProduct) {
  const Mat a = sample(0.5f), b = sample(-1.25f);
  Mat c;
  zel_matrixmul_4x4(a.data(), b.data(), c.data());
  Mat into_a = a, into_b = b;
  // The destination is also an operand: an entry written early would be read again by later sums
  // unless the inputs are saved first.
  zel_matrixmul_4x4(into_a.data(), b.data(), into_a.data());
  zel_matrixmul_4x4(a.data(), into_b.data(), into_b.data());
  EXPECT_EQ(into_a, c);
  EXPECT_EQ(into_b, c);
  // Entry (1, 2), summed in k order from 0.
  float acc = 0.0f;
  // Float addition is not associative, so the order of the terms decides the last bit.
  for (int k = 0; k < 4; k++) acc += a[4 + k] * b[k * 4 + 2];
  EXPECT_EQ(c[6], acc);
}

TEST(TransfVects, InPlaceEqualsSeparateAndCountZeroTouchesNothing) {
  const Mat m = sample(0.75f);
  zel_fp src[6] = {1, 2, 3, -4, 5, -6};
  zel_fp dst[6];
  zel_transf_vects(2, m.data(), src, dst);
  EXPECT_EQ(dst[0], m[0] * 1 + m[1] * 2 + m[2] * 3 + m[3]);
  // x is overwritten before y and z are stored, so the whole point has to be read first.
  zel_transf_vects(2, m.data(), src, src);
  EXPECT_EQ(0, std::memcmp(src, dst, sizeof dst));
  zel_fp untouched[3] = {9, 9, 9};
  zel_transf_vects(0, m.data(), src, untouched);
  zel_transf_vects(-3, m.data(), src, untouched);
  EXPECT_EQ(untouched[0], 9.0f);
  EXPECT_EQ(untouched[2], 9.0f);
}

TEST(InverseRotate, UsesTransposeAndMayWorkInPlace) {
  Mat m = identity();
  zel_calc_qrot(m.data(), 100, 200, 300);
  const zel_fp p[3] = {10, -20, 30};
  zel_fp q[3];
  zel_transf_vects(1, m.data(), p, q);  // no translation: pure rotation
  // For a rotation the transpose is the inverse, so this undoes the line before; q is both source
  // and destination.
  zel_inverse_rotate(m.data(), q, q);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(q[k], p[k], 1e-4f);
}

TEST(Crossproduct, RightHanded) {
  const zel_fp x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  zel_fp z[3];
  zel_crossproduct(x, y, z);
  EXPECT_EQ(z[0], 0.0f);
  EXPECT_EQ(z[1], 0.0f);
  EXPECT_EQ(z[2], 1.0f);
}

TEST(AxisRotation, QuarterTurnAboutZAndAxisNormalised) {
  zel_fp axis[3] = {0, 0, 5};
  Mat m;
  // A leftover 3 would reveal an entry of the translation or bottom row that was not written.
  m.fill(3.0f);
  zel_axis_rotation(axis, m.data(), 1.5707964f);
  EXPECT_EQ(axis[2], 1.0f);
  EXPECT_EQ(m[15], 1.0f);
  EXPECT_EQ(m[3], 0.0f);
  EXPECT_EQ(m[12], 0.0f);
  const zel_fp p[3] = {1, 0, 0};
  zel_fp q[3];
  zel_transf_vects(1, m.data(), p, q);
  EXPECT_NEAR(q[0], 0.0f, 1e-6f);
  EXPECT_NEAR(q[1], 1.0f, 1e-6f);
  EXPECT_NEAR(q[2], 0.0f, 1e-6f);
}

TEST(CameraLookat, RowsForLookingAlongY) {
  Mat m = identity();
  const zel_fp dir[3] = {0, 1, 0};
  zel_camera_lookat(m.data(), dir, 0);
  // Row 2 is the negated view direction, so points ahead get a negative z; row 1 is the up axis z.
  const Mat want = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
  for (int k = 0; k < ZEL_MATRIX; k++) EXPECT_EQ(m[k] + 0.0f, want[k]) << "entry " << k;
}

TEST(CameraLookat, RollTurnsAboutTheViewDirection) {
  Mat m = identity();
  const zel_fp dir[3] = {0, 1, 0};
  zel_camera_lookat(m.data(), dir, 256);  // a quarter turn
  // Row 2 (the view axis) is unchanged by the roll.
  EXPECT_NEAR(m[8], 0.0f, 1e-6f);
  EXPECT_NEAR(m[9], -1.0f, 1e-6f);
  EXPECT_NEAR(m[10], 0.0f, 1e-6f);
  // The other two rows turn into each other.
  EXPECT_NEAR(std::fabs(m[0]) + std::fabs(m[2]), 1.0f, 1e-6f);
  // The sum of magnitudes leaves the sign of the turn open; these two check that row 0 has unit
  // length and is at right angles to row 1.
  EXPECT_NEAR(m[0] * m[0] + m[1] * m[1] + m[2] * m[2], 1.0f, 1e-5f);
  EXPECT_NEAR(m[0] * m[4] + m[1] * m[5] + m[2] * m[6], 0.0f, 1e-6f);
}
