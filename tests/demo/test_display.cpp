/*
 * Checks two display helpers: the copy of a 320 by 240 frame onto a surface of twice the size, and
 * the choice of a window from the program's name. The copy test runs once per surface layout, with
 * that layout's row pitch and colour shifts, and compares the result with words worked out here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display.h"

namespace {

struct Layout {
  // Bytes from one surface row to the next; a multiple of 4, since the test walks the surface in
  // 32-bit words.
  int pitch;
  int rshift, gshift, bshift;
};

class CopyDoubled : public ::testing::TestWithParam<Layout> {};

TEST_P(CopyDoubled, DoublesPixelsAndLeavesOddRowsAlone) {
  const Layout l = GetParam();
  static FrameBuffer fb;
  for (int i = 0; i < FB_PIXELS; ++i) fb[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  // No layout below can produce this word: three leave the top byte 0 and the last leaves the low
  // byte 0. Finding it therefore means the copy wrote no pixel there.
  constexpr uint32_t kSentinel = 0xDEADBEEF;
  std::vector<uint32_t> surface(static_cast<size_t>(l.pitch / 4) * 480, kSentinel);
  gfx_copy_doubled(fb, reinterpret_cast<uint8_t*>(surface.data()), l.pitch, l.rshift, l.gshift,
                   l.bshift);
  const int stride = l.pitch / 4;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint32_t p = fb[y * 320 + x];
      const uint32_t want = ((p >> 16 & 0xFF) << l.rshift) | ((p >> 8 & 0xFF) << l.gshift) |
                            ((p & 0xFF) << l.bshift);
      ASSERT_EQ(surface[2 * y * stride + 2 * x], want) << x << "," << y;
      ASSERT_EQ(surface[2 * y * stride + 2 * x + 1], want) << x << "," << y;
      ASSERT_EQ(surface[(2 * y + 1) * stride + 2 * x], kSentinel);
      ASSERT_EQ(surface[(2 * y + 1) * stride + 2 * x + 1], kSentinel);
    }
    // Padding past 640 pixels stays untouched.
    for (int x = 640; x < stride; ++x) ASSERT_EQ(surface[2 * y * stride + x], kSentinel);
  }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, CopyDoubled,
                         ::testing::Values(Layout{2560, 16, 8, 0},   // the usual surface
                                           Layout{2816, 16, 8, 0},   // padded rows
                                           Layout{2560, 0, 8, 16},   // BGR word order
                                           Layout{3072, 24, 16, 8}),
                         [](const ::testing::TestParamInfo<Layout>& i) {
                           // gtest accepts only letters, digits and underscores here and needs
                           // distinct names; pitch, red shift and blue shift together tell the
                           // layouts apart.
                           return "pitch" + std::to_string(i.param.pitch) + "_r" +
                                  std::to_string(i.param.rshift) + "_b" +
                                  std::to_string(i.param.bshift);
                         });

TEST(ProgramName, ChoosesWindowOnlyForTrailingLowerCaseW) {
  struct Case {
    const char* name;
    int window;
  } cases[] = {
      {"syksyw", 1}, {"build/syksyw", 1}, {"w", 1},     {"syksy", 0},
      {"syksyW", 0}, {"", 0},             {nullptr, 0}, {"syksyw ", 0},
#ifdef _WIN32
      {"syksyw.exe", 1}, {"C:\\demo\\SYKSYW.EXE", 0}, {"C:\\demo\\syksyw.EXE", 1}, {"syksy.exe", 0},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(gfx_wants_window(c.name), c.window) << (c.name ? c.name : "(null)");
}

}  // namespace
