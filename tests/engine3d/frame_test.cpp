// The test scene rendered at both depths, with and without a depth buffer,
// compared pixel by pixel with the fixtures (make_frame_fixtures.cpp writes them).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../simd_levels.h"
#include "test_scene.h"

namespace {

// Reads in 4096-byte chunks until fread returns nothing. A file that cannot be opened gives an
// empty vector, so in MatchesFixture a missing fixture fails the size check.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::vector<std::uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  std::uint8_t buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

struct Variant {
  int depth;
  bool zbuffer;
};

class Frame : public testing::TestWithParam<Variant> {};

}  // namespace

TEST_P(Frame, MatchesFixture) {
  const Variant v = GetParam();
  const auto frame = render_test_frame(v.depth, v.zbuffer, FIXTURE_PERCENT);
  ASSERT_FALSE(frame.empty());
  const auto got = encode_fixture(v.depth, frame);
  const std::string name = fixture_name(v.depth, v.zbuffer);
  const auto want = read_file(std::string(ENGINE3D_FIXTURES) + "/" + name);
  // Must stop the test on a mismatch: the loop below indexes want by the length of got.
  ASSERT_EQ(got.size(), want.size()) << name;
  // What precedes the pixels is found by subtraction: the pixel data takes one byte per pixel at
  // depth 8 and three otherwise.
  const std::size_t header = got.size() - static_cast<std::size_t>(FRAME_W) * FRAME_H * (v.depth == 8 ? 1 : 3);
  std::size_t mismatches = 0, first = 0;
  for (std::size_t i = 0; i < got.size(); i++) {
    // The counter is bumped only for differing bytes, so first keeps the index of the earliest one
    // while the count goes on.
    if (got[i] != want[i] && mismatches++ == 0) first = i;
  }
  if (mismatches) {
    // For example, at depth 32 a difference 7 bytes into the pixel data is in pixel 7 / 3 = 2,
    // thus column 2 of row 0.
    const std::size_t pixel = (first - header) / (v.depth == 8 ? 1 : 3);
    ADD_FAILURE() << name << ": " << mismatches << " bytes differ, first at pixel (" << pixel % FRAME_W << ", "
                  << pixel / FRAME_W << ")";
  }
}

TEST_P(Frame, SameOnEveryRun) {
  const Variant v = GetParam();
  const auto a = render_test_frame(v.depth, v.zbuffer, 73.0f);
  // Rendered again in the same process, so state left over from the first render would show up as
  // a difference.
  const auto b = render_test_frame(v.depth, v.zbuffer, 73.0f);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  // Something was drawn.
  std::size_t lit = 0;
  // Counts nonzero bytes, not pixels; without this check two equally blank frames would pass.
  for (std::uint8_t x : a) lit += x != 0;
  EXPECT_GT(lit, a.size() / 10);
}

INSTANTIATE_TEST_SUITE_P(Variants, Frame,
                         testing::Values(Variant{8, false}, Variant{8, true}, Variant{32, false}, Variant{32, true}),
                         [](const testing::TestParamInfo<Variant>& p) {
                           // Gives suffixes such as depth8 and depth32_zbuffer; GoogleTest needs
                           // them unique within the suite.
                           return std::string("depth") + std::to_string(p.param.depth) +
                                  (p.param.zbuffer ? "_zbuffer" : "");
                         });

namespace {

class FrameAtLevel : public AtEverySimdLevel {};
SYKSY_AT_EVERY_SIMD_LEVEL(FrameAtLevel);

}  // namespace

// Every variant at several points of the animation: the same bytes as the plain paths draw.
TEST_P(FrameAtLevel, SameAsPlain) {
  for (const Variant v : {Variant{8, false}, Variant{8, true}, Variant{32, false}, Variant{32, true}}) {
    // The reference is drawn on the spot, so these percentages need no fixture files.
    for (const float percent : {0.0f, 19.0f, 46.0f, 73.0f, 100.0f}) {
      const auto want = plain([&] { return render_test_frame(v.depth, v.zbuffer, percent); });
      const auto got = render_test_frame(v.depth, v.zbuffer, percent);
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got, want) << "depth " << v.depth << (v.zbuffer ? " with depth buffer" : "") << ", " << percent << "%";
    }
  }
}
