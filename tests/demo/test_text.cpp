#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../simd_levels.h"
#include "display.h"
#include "text.h"

namespace {

// A font whose glyph n is filled with brightness n + 1, with the 255 grid.
void make_test_font() {
  font_pixels.fill(0);
  for (int n = 0; n < 13 * 8; ++n) {
    const int cx = 24 * (n % 13), cy = 24 * (n / 13);
    if (cy + 24 > FONT_HEIGHT) break;
    for (int i = 0; i < 24; ++i)
      for (int j = 0; j < 24; ++j)
        font_pixels[(cy + i) * FONT_WIDTH + cx + j] =
            (i == 23 || j == 23) ? 255 : static_cast<uint8_t>(n + 1);
  }
}

struct Placement {
  int glyph, x, y;
};

// The frame a black frame becomes with the given glyphs drawn.
std::unique_ptr<FrameBuffer> expected_frame(const std::vector<Placement>& glyphs) {
  auto fb = std::make_unique<FrameBuffer>();
  fb->fill(0);
  for (const Placement& g : glyphs)
    for (int i = 0; i < 23; ++i)
      for (int j = 0; j < 23; ++j) {
        const int x = g.x + j, y = g.y + i;
        if (x >= 0 && x < FB_WIDTH && y >= 0 && y < FB_HEIGHT)
          (*fb)[y * FB_WIDTH + x] = static_cast<uint32_t>(g.glyph + 1) * 0x010101;
      }
  return fb;
}

class Text : public testing::Test {
 protected:
  void SetUp() override {
    make_test_font();
    fb = std::make_unique<FrameBuffer>();  // on the heap: the sanitizer sees overruns
    fb->fill(0);
  }
  std::unique_ptr<FrameBuffer> fb;
};

struct Caption {
  const char* text;
  int y;
  std::vector<Placement> glyphs;
};

TEST_F(Text, GlyphAddressing) {
  const Caption cases[] = {
      {"ab\n c", 10, {{0, 0, 10}, {1, 24, 10}, {2, 24, 34}}},
      {"\xE4\xF6", 0, {{27, 0, 0}, {28, 24, 0}}},  // Latin-1 ä, ö
      {"|}", 0, {{27, 0, 0}, {28, 24, 0}}},
      {"{z", 100, {{26, 0, 100}, {25, 24, 100}}},
      {"   m\nn", 50, {{12, 72, 50}, {13, 0, 74}}},
      {"", 0, {}},
      {"  \n \n\n ", 0, {}},
      // Bytes without a glyph draw nothing, but the pen moves on.
      {"a1b", 0, {{0, 0, 0}, {1, 48, 0}}},
      {"~\x7F\x80`A", 0, {}},
  };
  for (const Caption& c : cases) {
    SCOPED_TRACE(c.text);
    fb->fill(0);
    text_draw(c.y, c.text, *fb);
    const auto want = expected_frame(c.glyphs);
    EXPECT_TRUE(*fb == *want);
  }
}

TEST_F(Text, GlyphsAddWithSaturation) {
  const std::string a(1, 'a');
  font_pixels.fill(0);
  font_pixels[0] = 243;
  font_pixels[1] = 20;
  (*fb)[0] = 0x0A0A0A;
  (*fb)[1] = 0x10F020;
  (*fb)[2] = 0xFFFFFF;
  text_glyph(0, 0, 'a', *fb);
  EXPECT_EQ((*fb)[0], 0xFDFDFDu);
  EXPECT_EQ((*fb)[1], 0x24FF34u);
  text_glyph(0, 0, 'a', *fb);
  EXPECT_EQ((*fb)[0], 0xFFFFFFu);
  EXPECT_EQ((*fb)[1], 0x38FF48u);

  // On white nothing changes; a 0 in the font leaves the pixel alone.
  fb->fill(0xFFFFFF);
  (*fb)[2] = 0x123456;
  text_draw(0, a.c_str(), *fb);
  EXPECT_EQ((*fb)[0], 0xFFFFFFu);
  EXPECT_EQ((*fb)[2], 0x123456u);
}

// A frame never has them, but a word with its top byte set still follows the
// rule: red is the word shifted right by 16, limited, and the top byte goes.
TEST_F(Text, TopByteCountsInRed) {
  font_pixels.fill(0);
  for (int j = 0; j < 8; ++j) font_pixels[j] = j == 2 ? 0 : 5;
  (*fb)[0] = 0x0A0A0A;
  (*fb)[1] = 0x01102030;
  (*fb)[2] = 0x01102030;  // brightness 0: untouched
  (*fb)[5] = 0x0A0B0C;
  text_glyph(0, 0, 'a', *fb);
  EXPECT_EQ((*fb)[0], 0x0F0F0Fu);
  EXPECT_EQ((*fb)[1], 0xFF2535u);
  EXPECT_EQ((*fb)[2], 0x01102030u);
  EXPECT_EQ((*fb)[5], 0x0F1011u);
}

TEST_F(Text, GlyphsPastTheFrameAreClipped) {
  const Placement cases[] = {
      {0, 310, 230}, {1, -20, 5}, {2, 5, -20}, {3, 319, 239},
      {4, -22, -22}, {5, 400, 0}, {6, 0, 240},
  };
  for (const Placement& p : cases) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    fb->fill(0);
    text_glyph(p.x, p.y, static_cast<char>('a' + p.glyph), *fb);
    const auto want = expected_frame({p});
    EXPECT_TRUE(*fb == *want);
  }
  // A caption whose lines run off the bottom.
  fb->fill(0);
  text_draw(220, "ab\ncd", *fb);
  const auto want = expected_frame({{0, 0, 220}, {1, 24, 220}, {2, 0, 244}, {3, 24, 244}});
  EXPECT_TRUE(*fb == *want);
}

class TextAtLevel : public AtEverySimdLevel {};
SYKSY_AT_EVERY_SIMD_LEVEL(TextAtLevel);

// Captions over a busy frame, at every offset the clipping and the
// four-pixel blocks can meet, top bytes included: the plain level's pixels.
TEST_P(TextAtLevel, CaptionsAreThoseOfThePlainLevel) {
  uint32_t x = 3;
  for (uint8_t& p : font_pixels) p = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16) & 0x7F;
  auto background = std::make_unique<FrameBuffer>();
  for (uint32_t& p : *background) {
    x = x * 1103515245u + 12345u;
    p = (x >> 8) & 0xFFFFFF;
    if ((x & 0xFF) == 0) p |= 0x01000000;  // now and then a word a frame never has
  }
  const char* const captions[] = {"abc\nxyz", "  m n\n\xE4\xF6", "qwertyuiopasdf"};
  for (const int x0 : {-23, -5, -1, 0, 1, 3, 150, 297, 301, 318}) {
    for (const int y0 : {-20, 0, 7, 230}) {
      for (const char* caption : captions) {
        auto got = std::make_unique<FrameBuffer>(*background);
        auto want = std::make_unique<FrameBuffer>(*background);
        plain([&] {
          for (const char* c = caption; *c; ++c) text_glyph(x0 + 5 * static_cast<int>(c - caption), y0, *c, *want);
          text_draw(y0, caption, *want);
          return 0;
        });
        for (const char* c = caption; *c; ++c) text_glyph(x0 + 5 * static_cast<int>(c - caption), y0, *c, *got);
        text_draw(y0, caption, *got);
        ASSERT_TRUE(*got == *want) << caption << " at " << x0 << ", " << y0;
      }
    }
  }
}

TEST(TextFont, CompiledInFontDecodes) {
  ASSERT_EQ(text_init(), IFF_OK) << font_picture.message;
  EXPECT_EQ(font_picture.pixels, font_pixels.data());
  EXPECT_EQ(font_picture.width, FONT_WIDTH);
  EXPECT_EQ(font_picture.height, FONT_HEIGHT);
  for (int n = 0; n < GLYPH_COUNT; ++n) {
    SCOPED_TRACE(n);
    const int cx = 24 * (n % 13), cy = 24 * (n / 13);
    int lit = 0;
    for (int i = 0; i < 23; ++i)
      for (int j = 0; j < 23; ++j) lit += font_pixels[(cy + i) * FONT_WIDTH + cx + j] != 0;
    EXPECT_GT(lit, 20);
    // The grid: the cell's last column and row.
    for (int k = 0; k < 24; ++k) {
      EXPECT_EQ(font_pixels[(cy + k) * FONT_WIDTH + cx + 23], 255);
      EXPECT_EQ(font_pixels[(cy + 23) * FONT_WIDTH + cx + k], 255);
    }
  }
}

}  // namespace
