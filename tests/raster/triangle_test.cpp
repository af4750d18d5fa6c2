// Triangles of the modes with a table-free path draw exactly what the same
// triangle drawn through the edge tables does. A fourth vertex repeating the
// third adds an edge without rows, so zel_poly takes the table path for it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fixed.h"
#include "fixture.h"
#include "rasterizer.h"
#include "../simd_levels.h"
#include "simd.h"
#include "triangle/batch.h"

namespace {

using fixture::Canvas;
using fixture::Random;

// A coordinate: mostly ordinary and partly off screen, sometimes on a pixel
// or row boundary, huge, at the edge of the int32 range, or no number.
float coordinate(Random& r, float span) {
  // Cases 0 to 4 are the odd ones and the rest are plain. A plain value runs from -span, for a
  // unit of 0, to twice the span, for a unit of 1, so it can lie a full screen off either side.
  switch (r.range(0, 13)) {
    // Coordinates are in 1/256 pixel, so rounding to a multiple of 256 lands on a whole pixel:
    // 1000 / 256 is 3.9, which rounds to 4 and gives 1024.
    case 0: return std::round((r.unit() * 3 - 1) * span / 256.0f) * 256.0f;  // on a boundary
    case 1: return (r.next() & 1 ? 1 : -1) * std::ldexp(1.0f, r.range(20, 40));
    // The factor is 2 to the 31st, one more than the largest int32, so values fall close to both
    // ends of the range.
    case 2: return (r.unit() * 2 - 1) * 2147483648.0f;
    case 3: return std::numeric_limits<float>::quiet_NaN();
    case 4: return (r.next() & 1 ? 1 : -1) * std::numeric_limits<float>::infinity();
    default: return (r.unit() * 3 - 1) * span;
  }
}

// Writes 32-bit pixels, so the canvas must have been made with 32 bits. The same seed and size
// give the same contents again, which changed() relies on.
void prime(Canvas& c, std::uint32_t seed) {
  Random r(seed);
  auto* w = static_cast<std::uint32_t*>(c.target());
  for (int k = 0; k < c.width * c.height; ++k) w[k] = r.next();
  for (int k = 0; k < c.width * c.height; ++k) c.z()[k] = (r.next() & 1) ? 0.0f : r.unit() * 2.0f;
}

// Three vertices around a random centre, scaled, one in `wild` a wild one.
void random_triangle(Random& r, int w, int h, float scale, int wild, zel_vtx* v) {
  // The centre lies on the canvas, in 1/256 pixel. Ordinary vertices lie up to scale times the
  // canvas size away from it: with w = 64 and scale 0.1 that is 6.4 pixels to either side.
  const float cx = r.unit() * w * 256.0f, cy = r.unit() * h * 256.0f;
  for (int j = 0; j < 3; ++j) {
    // One draw decides for both coordinates, but each then picks its own kind of odd value, so a
    // NaN x can meet an ordinary y.
    const bool odd = r.range(0, wild - 1) == 0;
    v[j] = {odd ? coordinate(r, w * 256.0f) : cx + (r.unit() * 2 - 1) * w * 256.0f * scale,
            odd ? coordinate(r, h * 256.0f) : cy + (r.unit() * 2 - 1) * h * 256.0f * scale,
            (r.unit() * 2 - 1) * 65536.0f, (r.unit() * 2 - 1) * 65536.0f, (r.unit() * 2 - 1) * 65536.0f,
            (r.unit() * 2 - 1) * 65536.0f, r.unit() * 65535.0f, 100.0f + r.unit() * 5000.0f};
  }
}

// Same pixels and depth bits everywhere.
::testing::AssertionResult same_canvas(const Canvas& got, const Canvas& want) {
  // Checked first, since a write outside the canvas may leave all pixels inside it equal. Only got
  // is checked, as want serves as the yardstick.
  if (!got.guards_intact()) return ::testing::AssertionFailure() << "a guard band was written";
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      if (got.at(x, y) != want.at(x, y) ||
          std::bit_cast<std::uint32_t>(got.z_at(x, y)) != std::bit_cast<std::uint32_t>(want.z_at(x, y)))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << std::hex << ": " << got.at(x, y)
                                             << " instead of " << want.at(x, y);
  return ::testing::AssertionSuccess();
}

// Pixels that differ from the canvas primed with seed.
int changed(const Canvas& c, std::uint32_t seed) {
  // Rebuilds the starting contents from the seed, so callers need not keep a copy of them.
  Canvas untouched(c.width, c.height, 32);
  prime(untouched, seed);
  // Counts colours only. A pixel drawn in the colour it already had, or changed in depth alone, is
  // missed, so the result is a lower bound.
  int n = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) n += c.at(x, y) != untouched.at(x, y);
  return n;
}

// Both canvases primed alike and the mode selected; the seed they were primed with.
std::uint32_t prepare(Random& r, fixture::Textures& tex, Canvas& want, Canvas& got, int mode) {
  tex.install(32);
  // Taken from the test's own generator: the noise differs from round to round, yet a rerun
  // repeats it exactly.
  const std::uint32_t seed = r.next();
  prime(want, seed);
  prime(got, seed);
  // Selecting 0 in between makes the next selection a real change even when the mode is the same
  // as in the round before.
  zel_set_filltype(0);
  EXPECT_EQ(zel_set_filltype(mode), ZEL_OK);
  return seed;
}

class TrianglePath : public AtEverySimdLevel {};
SYKSY_AT_EVERY_SIMD_LEVEL(TrianglePath);

TEST_P(TrianglePath, SamePixelsAndDepthsAsTheEdgeTables) {
  fixture::init_tables();
  fixture::Textures tex(5);
  Random r(2024);
  int drawn = 0;
  for (int mode : {0x001, 0x002, 0x004, 0x008, 0x044, 0x048, 0x241, 0x2c1, 0x042, 0x006}) {
    for (int round = 0; round < 200; ++round) {
      // Every seventh round is at most 8 pixels wide and every fifth at most 8 high, so round 35
      // is tiny in both directions.
      const int w = round % 7 == 0 ? r.range(1, 8) : r.range(20, 96), h = round % 5 == 0 ? r.range(1, 8) : r.range(20, 72);
      zel_vtx v[4];
      random_triangle(r, w, h, round % 3 == 0 ? 0.1f : 1.0f, 10, v);  // small triangles as well as large
      if (round % 11 == 0) v[1].y = v[0].y;  // a horizontal edge
      // Copies v[1] after its y may have been changed. In round 0 both conditions hold, so all
      // three vertices end up on one row and the triangle has no height.
      if (round % 13 == 0) v[2] = v[1];      // two vertices in one place
      if (round % 17 == 0) v[r.range(0, 2)].z = r.next() & 1 ? 0.0f : -5.0f;  // behind the viewer
      // Must follow all the edits above: a fourth vertex that differed from the third would add
      // rows, and the two calls would no longer describe the same shape.
      v[3] = v[2];
      const std::uint32_t colour = r.next() & 0x00ffffff;

      Canvas want(w, h, 32), got(w, h, 32);
      const std::uint32_t seed = prepare(r, tex, want, got, mode);
      // The four-vertex call gives the expected picture. The buffers are then switched, and the
      // same first three vertices are drawn as a triangle.
      zel_set_buffers(want.target(), want.z());
      zel_poly(4, v, colour);
      zel_set_buffers(got.target(), got.z());
      zel_poly(3, v, colour);

      ASSERT_TRUE(same_canvas(got, want)) << std::hex << "mode " << mode << std::dec << " round " << round;
      drawn += changed(got, seed);
    }
  }
  // Ten modes with 200 rounds each make 2000 triangles, so an average above ten changed pixels is
  // enough. It keeps the test from passing on triangles that all miss the canvas.
  EXPECT_GT(drawn, 20000) << "the triangles should cover plenty of pixels";
}

// Several triangles handed over at once draw what zel_poly draws for each in
// turn, and leave the same rows and colour behind: runs of every length
// (partial groups of eight), missing triangles, hostile coordinates.
class TriangleBatch : public AtEverySimdLevel {};
SYKSY_AT_EVERY_SIMD_LEVEL(TriangleBatch);

// Draws a random list once with a zel_poly call per entry and once with a single zel_triangles
// call. Later triangles can overlap earlier ones, so the comparison also holds the batch to the
// order of the list.
TEST_P(TriangleBatch, SamePixelsAsOneAtATime) {
  fixture::init_tables();
  fixture::Textures tex(9);
  Random r(4242);
  int drawn = 0;
  for (int mode : {0x001, 0x002, 0x004, 0x008, 0x006, 0x044, 0x241}) {
    for (int round = 0; round < 60; ++round) {
      const int w = round % 7 == 0 ? r.range(1, 8) : r.range(20, 96), h = round % 5 == 0 ? r.range(1, 8) : r.range(20, 72);
      // Lengths from 1 to 40 give full groups and leftovers: 13 triangles are one group of eight
      // and five more.
      const int n = r.range(1, 40);
      // Sized in full before any pointer into it is stored in t. Growing it later could move the
      // vertices and leave those pointers dangling.
      std::vector<zel_vtx> v(3 * static_cast<std::size_t>(n));
      std::vector<const zel_vtx*> t(static_cast<std::size_t>(n));
      std::vector<std::uint32_t> colours(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        zel_vtx* q = &v[3 * static_cast<std::size_t>(i)];
        random_triangle(r, w, h, r.range(0, 2) == 0 ? 1.0f : 0.15f, 12, q);
        if (r.range(0, 9) == 0) q[1].y = q[0].y;  // a horizontal edge
        if (r.range(0, 12) == 0) q[2] = q[1];     // two vertices in one place
        // A null entry goes to both paths, so the batch has to treat it as zel_poly does and still
        // draw the entries around it.
        t[static_cast<std::size_t>(i)] = r.range(0, 19) == 0 ? nullptr : q;
        // All 32 bits are random here, so the check of zel_flat_colour below also covers what
        // happens to the top byte.
        colours[static_cast<std::size_t>(i)] = r.next();
      }

      Canvas want(w, h, 32), got(w, h, 32);
      const std::uint32_t seed = prepare(r, tex, want, got, mode);
      // Starting values that both runs share. Without the reset, rows left by the first run could
      // pass for results of the second. If no triangle sets them, both runs must leave -1.
      zel_top_row = zel_bottom_row = zel_middle_row = -1;
      zel_flat_colour = 0;
      zel_set_buffers(want.target(), want.z());
      for (int i = 0; i < n; ++i) zel_poly(3, t[static_cast<std::size_t>(i)], colours[static_cast<std::size_t>(i)]);
      // Saved now because the second run writes to the same globals.
      const int rows[3] = {zel_top_row, zel_bottom_row, zel_middle_row};
      const std::uint32_t colour = zel_flat_colour;
      zel_top_row = zel_bottom_row = zel_middle_row = -1;
      zel_flat_colour = 0;
      zel_set_buffers(got.target(), got.z());
      zel_triangles(n, t.data(), colours.data());

      ASSERT_TRUE(same_canvas(got, want)) << std::hex << "mode " << mode << std::dec << " round " << round;
      EXPECT_EQ(zel_top_row, rows[0]);
      EXPECT_EQ(zel_bottom_row, rows[1]);
      EXPECT_EQ(zel_middle_row, rows[2]);
      EXPECT_EQ(zel_flat_colour, colour) << std::hex << "mode " << mode;
      drawn += changed(got, seed);
    }
  }
  // Seven modes with 60 rounds each make 420 lists, so this asks for about 48 changed pixels per
  // list.
  EXPECT_GT(drawn, 20000) << "the triangles should cover plenty of pixels";
}

// Nothing to draw with: no triangles, no list, no target.
TEST_P(TriangleBatch, EmptyOrMissingInputDrawsNothing) {
  fixture::init_tables();
  Canvas c(16, 16, 32);
  prime(c, 7);
  Canvas before(16, 16, 32);
  prime(before, 7);
  zel_set_filltype(0);
  ASSERT_EQ(zel_set_filltype(0x001), ZEL_OK);
  zel_set_buffers(c.target(), c.z());
  // In 1/256 pixel, so 4000 is 15.6 pixels: a right triangle over the upper left half of the
  // canvas, which covers pixel (1, 1).
  const zel_vtx v[3] = {{0, 0, 0, 0, 0, 0, 0, 1}, {4000, 0, 0, 0, 0, 0, 0, 1}, {0, 4000, 0, 0, 0, 0, 0, 1}};
  const zel_vtx* t[1] = {v};
  const std::uint32_t colour[1] = {0xffffff};
  // Each of these four calls has one bad argument and is otherwise fit to draw, so each case is
  // tested by itself.
  zel_triangles(0, t, colour);
  zel_triangles(-3, t, colour);
  zel_triangles(1, nullptr, colour);
  zel_triangles(1, t, nullptr);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(c.at(x, y), before.at(x, y));
  // The same arguments with nothing missing do draw, which shows that the canvas stayed unchanged
  // because of the bad arguments and not because of the set-up.
  zel_triangles(1, t, colour);
  EXPECT_NE(c.at(1, 1), before.at(1, 1)) << "one triangle drawn";
}

// Values for the conversions: ends of the int32 range, no numbers, tiny and
// huge ones, and random ones of every exponent.
std::vector<float> conversion_cases() {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // 2147483520 is the largest float below 2 to the 31st, and -2147483904 is the first one below
  // the int32 minimum, so both ends are tested right at the step out of range.
  std::vector<float> f = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2147483648.0f, -2147483648.0f, 2147483520.0f,
                          -2147483904.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()};
  Random r(31);
  // Random bits read as a float spread evenly over the exponents, where scaled random numbers
  // would cluster near the top. The list is then padded to a multiple of eight, here from 20017 to
  // 20024, so the groups below never read past its end.
  for (int k = 0; k < 20000; ++k) f.push_back(std::bit_cast<float>(r.next()));
  while (f.size() % 8) f.push_back(0.0f);
  return f;
}

#if SYKSY_SIMD_SSE2
// Unaligned loads and stores, because the caller also passes addresses four elements into an
// array.
void trunc_lanes4(const float* f, std::int32_t* out) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), zel_fixed::trunc4_nan_min(_mm_loadu_ps(f)));
}
#endif
#if SYKSY_SIMD_AVX2
// Compiled for AVX2 whatever the rest of the file is built for, so the caller must ask
// simd_may_run first.
SYKSY_TARGET_AVX2 void trunc_lanes8(const float* f, std::int32_t* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), zel_fixed::trunc8_nan_min(_mm256_loadu_ps(f)));
}
#endif

// The four- and eight-lane conversions give what zel_fixed::trunc gives.
TEST(SetupLanes, TruncationsAreThoseOfTrunc) {
  const std::vector<float> f = conversion_cases();
  int compared = 0;
  for (std::size_t k = 0; k < f.size(); k += 8) {
    std::int32_t want[8], got[8];
    for (int l = 0; l < 8; ++l) want[l] = zel_fixed::trunc(f[k + l]);
#if SYKSY_SIMD_SSE2
    if (simd_may_run(SimdLevel::sse2)) {
      // Two groups of four fill the same eight results that the wider version gives in one step.
      trunc_lanes4(&f[k], got);
      trunc_lanes4(&f[k + 4], got + 4);
      for (int l = 0; l < 8; ++l) ASSERT_EQ(got[l], want[l]) << "four lanes, " << f[k + l];
      // Counts only the four-lane groups. It stays 0 if the build has no such code or the machine
      // may not run it.
      ++compared;
    }
#endif
#if SYKSY_SIMD_AVX2
    if (simd_may_run(SimdLevel::avx2)) {
      trunc_lanes8(&f[k], got);
      for (int l = 0; l < 8; ++l) ASSERT_EQ(got[l], want[l]) << "eight lanes, " << f[k + l];
    }
#endif
  }
  // The skip returns from the test, so the NaN check below runs only where lanes were compared.
  if (compared == 0) GTEST_SKIP() << "no lanes on this machine";
  // Pins the value itself: a NaN converts to the smallest int32. The loop above only shows that
  // the versions agree with each other.
  EXPECT_EQ(zel_fixed::trunc(std::numeric_limits<float>::quiet_NaN()), std::numeric_limits<std::int32_t>::min());
}

#if SYKSY_SIMD_SSE2
// The batch's four- and eight-lane quotients give what fx::div gives, at the
// ends of the range and where a double quotient lies close to an integer.
void divide_lanes4(const std::int32_t* a, const std::int32_t* b, std::int32_t* q) {
  // Two steps of four, so that this function takes eight pairs like the wider one and both fit one
  // function pointer type.
  for (int h = 0; h < 8; h += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + h));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + h));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + h), zel_setup::divide4(x, y));
  }
}
#endif
#if SYKSY_SIMD_AVX2
// Needs the same check of the machine before the call as trunc_lanes8.
SYKSY_TARGET_AVX2 void divide_lanes8(const std::int32_t* a, const std::int32_t* b, std::int32_t* q) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), zel_setup::divide8(x, y));
}
#endif

#if SYKSY_SIMD_SSE2
// One implementation under test: the name becomes the test's suffix, and the level decides whether
// it may run here.
struct Divider {
  const char* name;
  SimdLevel level;
  void (*divide)(const std::int32_t* a, const std::int32_t* b, std::int32_t* q);
};
class SetupQuotients : public testing::TestWithParam<Divider> {};
INSTANTIATE_TEST_SUITE_P(Lanes, SetupQuotients,
                         testing::Values(Divider{"four", SimdLevel::sse2, divide_lanes4}
#if SYKSY_SIMD_AVX2
                                         ,
                                         Divider{"eight", SimdLevel::avx2, divide_lanes8}
#endif
                                         ),
                         [](const testing::TestParamInfo<Divider>& p) { return std::string(p.param.name); });

TEST_P(SetupQuotients, AreThoseOfIntegerDivision) {
  // Comes before any call, as running the eight-lane code on a machine without AVX2 would end the
  // process.
  if (!simd_may_run(GetParam().level)) GTEST_SKIP() << simd_name(GetParam().level) << " not run here";
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // The smallest int32 divided by -1 has the quotient 2147483648, which does not fit, and the
  // built-in division is undefined there, so the lanes must match whatever zel_fixed::div returns.
  // Pairs such as -7 / 2 tell rounding towards zero, -3, from rounding down, -4.
  const std::int32_t ends[][2] = {{kMin, -1},
                                  {kMin, 1},
                                  {kMax, -1},
                                  {kMax, 1},
                                  {kMin, kMin},
                                  {kMax, kMax},
                                  {kMin, kMax},
                                  {kMax, kMin},
                                  {-7, 2},
                                  {7, -2},
                                  {-7, -2},
                                  {0, -5},
                                  {kMax, 3},
                                  {kMin, 3},
                                  {kMax - 1, kMax},
                                  {kMin + 1, kMin},
                                  {-1, kMin},
                                  {32767 * 65535, 65535},
                                  {-65536 * 32767, 32767}};
  std::vector<std::pair<std::int32_t, std::int32_t>> cases;
  for (const auto& c : ends) cases.push_back({c[0], c[1]});
  Random r(77);
  for (int k = 0; k < 4000; ++k) {
    // The shift varies the size: by 0 it keeps the full range, by 30 it leaves only -2 to 1. Small
    // and large divisors thus come up about equally often.
    const std::int32_t b = static_cast<std::int32_t>(r.next()) >> r.range(0, 30);
    // The quotient to aim for. With q = 5 and b = 7 the dividend is 34, 35 or 36, and the
    // quotients are 4, 5 and 5, so an error in the last place of a double would show.
    const std::int32_t q = static_cast<std::int32_t>(r.next()) >> r.range(0, 30);
    // A divisor of 0 has no quotient, so the round is dropped. Large shifts make this common.
    if (b == 0) continue;
    // a near q · b: the quotient on an integer or just beside it
    cases.push_back({zel_fixed::add(zel_fixed::mul(q, b), r.range(-1, 1)), b});
    // A dividend unrelated to b as well, so that ordinary quotients with any remainder are
    // covered.
    cases.push_back({static_cast<std::int32_t>(r.next()), b});
  }
  while (cases.size() % 8) cases.push_back({1, 1});
  // The list was filled up with 1 / 1 to a multiple of eight, so the last group is whole as well.
  for (std::size_t k = 0; k < cases.size(); k += 8) {
    std::int32_t a[8], b[8], q[8];
    for (int l = 0; l < 8; ++l) a[l] = cases[k + l].first, b[l] = cases[k + l].second;
    GetParam().divide(a, b, q);
    for (int l = 0; l < 8; ++l)
      ASSERT_EQ(q[l], zel_fixed::div(a[l], b[l])) << a[l] << " / " << b[l];
  }
}
#endif

}  // namespace
