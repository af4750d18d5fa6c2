// Every supported (mode, depth) pair against the slow reference rasterizer,
// pixel by pixel and depth by depth, on a set of small fixture polygons.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

#include "fixture.h"
#include "../simd_levels.h"
#include "rasterizer.h"
#include "reference.h"

namespace {

using fixture::Canvas;

// Draws a fixed set of polygons twice, once with reference::poly and once with zel_poly, and
// demands the same colour and the same depth bits at every pixel. supported_pairs lists the mode
// and depth combinations, which are crossed with the instruction-set levels to give one test each.
// Within a test, canvases primed from one seed stand for the expected result, the actual result
// and the untouched start. The drawing state is global, so target, fill mode and polygon have to
// be set in that order before zel_poly runs. A last test checks that the list of pairs itself is
// right.
constexpr int kWidth = 64, kHeight = 48;

struct Vertex {  // pixels, texels, level, depth
  float x, y, u, v, eu, ev, i, z;
};
struct Fixture {
  const char* name;
  std::vector<Vertex> v;
  std::uint32_t colour;
};

// Clockwise on screen (x right, y down).
const std::vector<Fixture>& fixtures() {
  // Static, so the list is built once and shared by all tests. The widths are exact: 26 - 10 = 16
  // pixels in one shape and 27.5 - 10.5 = 17 in the next, so a step of sixteen pixels comes out
  // even in one and leaves a remainder in the other.
  static const std::vector<Fixture> all = {
      {"triangle", {{8.3f, 5.6f, 3, 7, 40, 9, 20, 400}, {50.7f, 12.2f, 120, 30, 90, 60, 200, 900},
                    {20.1f, 40.9f, 30, 140, 10, 200, 90, 600}}, 0x00C08040},
      {"quad over the right and bottom edges", {{40.5f, 20.25f, 0, 0, 0, 0, 250, 500}, {75, 25, 300, 10, 200, 0, 100, 700},
                    {70, 60, 280, 400, 220, 180, 0, 1500}, {45, 55, 10, 350, 20, 190, 30, 800}}, 0x0033AA77},
      {"pentagon over the left and top edges", {{-10, -6, 5, 5, 0, 0, 0, 300}, {30, -12, 200, 10, 250, 5, 128, 450},
                    {38, 20, 220, 180, 240, 170, 255, 600}, {10, 33, 60, 240, 40, 230, 64, 1000}, {-14, 20, -20, 90, -30, 100, 10, 350}},
       0x00FFFFFF},
      {"sixteen pixels wide", {{10, 3, 0, 0, 0, 0, 0, 300}, {26, 3, 100, 20, 60, 70, 250, 2000},
                    {26, 9, 100, 50, 60, 90, 250, 2000}, {10, 9, 0, 30, 0, 20, 0, 300}}, 0x00102030},
      {"seventeen pixels wide", {{10.5f, 12, 0, 0, 0, 0, 0, 300}, {27.5f, 12, 100, 20, 60, 70, 250, 2000},
                    {27.5f, 17, 100, 50, 60, 90, 250, 2000}, {10.5f, 17, 0, 30, 0, 20, 0, 300}}, 0x00908070},
      {"large gradients", {{2, 30, -900, 4000, 3000, -2000, 0, 350}, {62, 31, 2500, -700, -800, 900, 255, 380},
                    {33, 46, 100, 100, 5000, 4000, 100, 2900}}, 0x00445566},
      {"sliver", {{20.9f, 2, 0, 0, 0, 0, 10, 500}, {22.1f, 2, 60, 30, 60, 30, 200, 500},
                    {21.5f, 30, 70, 90, 70, 90, 90, 800}}, 0x00FF0080},
      {"row starting in the last column", {{63.5f, 40, 10, 10, 10, 10, 100, 400}, {70, 40, 30, 10, 30, 10, 200, 400},
                    {70, 44, 30, 30, 30, 30, 200, 400}, {63.5f, 44, 10, 30, 10, 30, 100, 400}}, 0x00010203},
      {"grazing depth", {{-30, 2, 0, 0, 0, 0, 0, 260}, {90, 1, 255, 0, 255, 0, 255, 262},
                    {95, 47, 255, 255, 255, 255, 255, 60000}, {-40, 46, 0, 255, 0, 255, 0, 59000}}, 0x00FEDCBA},
  };
  return all;
}

// All fields but z are scaled by 256, so x = 40.5 pixels becomes 10368, while a depth of 500 stays
// 500. The order of the vertices is kept, and with it the winding.
std::vector<zel_vtx> vertices(const Fixture& f) {
  std::vector<zel_vtx> out;
  for (const Vertex& p : f.v)
    out.push_back({p.x * 256, p.y * 256, p.u * 256, p.v * 256, p.eu * 256, p.ev * 256, p.i * 256, p.z});
  return out;
}

// Same noisy start for both canvases: random pixels, z values half empty.
void prime(Canvas& c, std::uint32_t seed) {
  fixture::Random r(seed);
  if (c.bits <= 8) {
    auto* b = static_cast<std::uint8_t*>(c.target());
    for (int k = 0; k < kWidth * kHeight; ++k) b[k] = static_cast<std::uint8_t>(r.next());
  } else {
    auto* w = static_cast<std::uint32_t*>(c.target());
    for (int k = 0; k < kWidth * kHeight; ++k) w[k] = r.next();
  }
  // The depths continue the random sequence the pixels started, so equal seeds give equal canvases
  // only at the same size and depth.
  for (int k = 0; k < kWidth * kHeight; ++k) c.z()[k] = (r.next() & 1) ? 0.0f : r.unit() * 0.6f;
}

struct Pair {
  int mode, bits;
};

std::vector<Pair> supported_pairs() {
  std::vector<Pair> out;
  for (int bits : {8, 32})
    for (int mode = 0; mode < 0x400; ++mode)
      if (reference::supported(mode, bits)) out.push_back({mode, bits});
  return out;
}

// Each pair at every level the machine has.
class EveryFiller : public ::testing::TestWithParam<std::tuple<Pair, SimdLevel>> {
 protected:
  // Runs once before the first test of the suite, so the tables are shared and no test may change
  // them.
  static void SetUpTestSuite() { fixture::init_tables(); }
  void SetUp() override {
    const SimdLevel level = std::get<1>(GetParam());
    // A skip here also keeps the test body from running, and scope_ stays empty. TearDown still
    // runs then, and resetting an empty optional does nothing.
    if (!simd_may_run(level)) GTEST_SKIP() << simd_name(level) << " not run here";
    scope_.emplace(level);
  }
  void TearDown() override { scope_.reset(); }

 private:
  std::optional<SimdLevelScope> scope_;
};

TEST_P(EveryFiller, MatchesReferencePixelByPixel) {
  const auto [mode, bits] = std::get<0>(GetParam());
  fixture::Textures tex;
  tex.install(bits);
  int changed = 0;
  std::uint32_t seed = 1;
  for (const Fixture& f : fixtures()) {
    const std::vector<zel_vtx> v = vertices(f);
    Canvas want(kWidth, kHeight, bits);
    prime(want, seed);
    // Drawn before the other two canvases exist, while want is the latest one set up.
    reference::poly(mode, static_cast<int>(v.size()), v.data(), f.colour);

    Canvas got(kWidth, kHeight, bits);
    prime(got, seed);
    Canvas before(kWidth, kHeight, bits);
    // The third use of the seed, which only now moves on, so the next fixture starts from
    // different noise.
    prime(before, seed++);
    // Needed because before was built after got, and zel_poly has to draw into got.
    zel_set_buffers(got.target(), got.z());
    // With 0 selected first, choosing a nonzero mode is a real change and not a repeat of the
    // current one.
    zel_set_filltype(0);
    ASSERT_EQ(zel_set_filltype(mode), ZEL_OK);
    zel_poly(static_cast<int>(v.size()), v.data(), f.colour);

    ASSERT_TRUE(got.guards_intact()) << f.name;
    int mismatches = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Depths are compared as bits: 0.0f and -0.0f count as different, and a NaN equals an
        // identical NaN.
        if (got.at(x, y) != before.at(x, y) || std::bit_cast<std::uint32_t>(got.z_at(x, y)) !=
                                                     std::bit_cast<std::uint32_t>(before.z_at(x, y)))
          ++changed;
        const bool same = got.at(x, y) == want.at(x, y) &&
                          std::bit_cast<std::uint32_t>(got.z_at(x, y)) == std::bit_cast<std::uint32_t>(want.z_at(x, y));
        // The counter moves only on a mismatch, because && stops early otherwise. At most three
        // pixels are reported for each fixture.
        if (!same && mismatches++ < 3)
          ADD_FAILURE() << f.name << ": pixel (" << x << ", " << y << ") is " << std::hex << got.at(x, y) << " z "
                        << got.z_at(x, y) << ", reference " << want.at(x, y) << " z " << want.z_at(x, y);
      }
  }
  // Two rasterizers that both draw nothing would agree everywhere, so the sum over the nine
  // fixtures must show real work.
  EXPECT_GT(changed, 200) << "the fixtures should draw plenty of pixels";
}

// Mode 0x44 at 32 bits becomes mode044_32bit_ followed by the level name. The names must be unique
// and hold only letters, digits and underscores, as googletest requires.
std::string pair_name(const ::testing::TestParamInfo<std::tuple<Pair, SimdLevel>>& info) {
  const auto [pair, level] = info.param;
  char name[48];
  std::snprintf(name, sizeof name, "mode%03x_%dbit_%s", pair.mode, pair.bits, simd_name(level));
  return name;
}

INSTANTIATE_TEST_SUITE_P(Raster, EveryFiller,
                         ::testing::Combine(::testing::ValuesIn(supported_pairs()),
                                            ::testing::ValuesIn(kEverySimdLevel)),
                         pair_name);

// The reference and the selection agree on which pairs exist.
TEST(EveryFillerList, SupportedPairsAgreeWithSelection) {
  int count = 0;
  for (int bits : {8, 32}) {
    zel_set_viewport(64, 48, bits);
    for (int mode = 0; mode < 0x400; ++mode) {
      // Some other mode is selected first, which for mode 0 has to be 1, so that the call under
      // test is always a change.
      zel_set_filltype(mode == 0 ? 1 : 0);
      EXPECT_EQ(zel_set_filltype(mode) == ZEL_OK, reference::supported(mode, bits)) << std::hex << mode << " " << bits;
      count += reference::supported(mode, bits);
    }
  }
  // A fixed total catches a pair dropped from the selection and the reference alike, which the
  // comparison above would let through.
  EXPECT_EQ(count, 20 + 27);
}

}  // namespace
