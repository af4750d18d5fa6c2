#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display.h"
#include "embedded.h"
#include "fx.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<FrameBuffer> new_frame(uint32_t fill = 0) {
  auto fb = std::make_unique<FrameBuffer>();
  fb->fill(fill);
  return fb;
}

uint32_t at(const FrameBuffer& fb, int x, int y) {
  return fb[y * FB_WIDTH + x];
}

TEST(ClipFrame, BytesBecomeBrightAndHalfPixels) {
  struct Case {
    uint8_t byte;
    uint32_t full, half;
  };
  const Case cases[] = {
      {0xFF, 0xE0E0C0, 0x707060}, {0x00, 0, 0},           {0xE0, 0xE00000, 0x700000},
      {0x1C, 0x00E000, 0x007000}, {0x03, 0x0000C0, 0x60}, {0x49, 0x404040, 0x202020},
  };
  auto fb = new_frame(0x123456);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    // Frame 1 of a two-frame clip; frame 0 holds something else.
    Bytes clip(2 * CLIP_FRAME_BYTES, 0x5A);
    std::memset(clip.data() + CLIP_FRAME_BYTES, c.byte, CLIP_FRAME_BYTES);
    fx_clip_frame(1, clip.data(), *fb);
    for (int y = 0; y < FB_HEIGHT; ++y)
      for (int x = 0; x < FB_WIDTH; ++x)
        ASSERT_EQ(at(*fb, x, y), (x % 2 == 0 && y % 2 == 0) ? c.full : c.half) << x << "," << y;
  }
}

TEST(ClipFrame, SourceRowsAndColumns) {
  Bytes clip(CLIP_FRAME_BYTES, 0);
  clip[0] = 0xE0;             // (0, 0) red
  clip[159] = 0x1C;           // (159, 0) green
  clip[119 * 160] = 0x03;     // (0, 119) blue
  clip[60 * 160 + 7] = 0xFF;  // (7, 60)
  auto fb = new_frame(0x123456);
  fx_clip_frame(0, clip.data(), *fb);
  EXPECT_EQ(at(*fb, 0, 0), 0xE00000u);
  EXPECT_EQ(at(*fb, 318, 0), 0x00E000u);
  EXPECT_EQ(at(*fb, 319, 1), 0x007000u);
  EXPECT_EQ(at(*fb, 0, 238), 0x0000C0u);
  EXPECT_EQ(at(*fb, 14, 120), 0xE0E0C0u);
  EXPECT_EQ(at(*fb, 15, 121), 0x707060u);
  EXPECT_EQ(at(*fb, 16, 120), 0u);
}

TEST(PaletteBlit, ConvertsIndicesAndRebuildsTheTable) {
  uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 5 + 3);
  uint32_t dst[4] = {7, 7, 7, 7};
  const uint8_t pixels[3] = {0, 1, 255};
  fx_palette_blit(pixels, palette, dst, 0);
  EXPECT_EQ(dst[0], 7u);
  EXPECT_EQ(palette_lut[1], 0x12171Cu);  // bytes 3, 4, 5: 18, 23, 28
  fx_palette_blit(pixels, palette, dst, 3);
  EXPECT_EQ(dst[0], 0x03080Du);
  EXPECT_EQ(dst[1], 0x12171Cu);
  // Entry 255: bytes 765-767 give 3828, 3833, 3838 -> low bytes F4, F9, FE.
  EXPECT_EQ(dst[2], 0xF4F9FEu);
  EXPECT_EQ(dst[3], 7u);
}

class Mosaic : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    clip = new Bytes(static_cast<std::size_t>(CLIP_FRAMES) * CLIP_FRAME_BYTES);
  }
  static void TearDownTestSuite() {
    delete clip;
    clip = nullptr;
  }
  void SetUp() override { mosaic_colours.fill(0xFFFFFF); }
  // Every byte of frame f is value(f).
  template <class F>
  static void fill_frames(F value) {
    for (int f = 0; f < CLIP_FRAMES; ++f)
      std::memset(clip->data() + static_cast<std::size_t>(f) * CLIP_FRAME_BYTES, value(f),
                  CLIP_FRAME_BYTES);
  }
  static Bytes* clip;
};
Bytes* Mosaic::clip = nullptr;

TEST_F(Mosaic, AtTimeZeroOneCellFillsTheScreen) {
  // Frame 84 alone has low bits 20 (lum 160); picture pixel (31, 23) alone is 0x804020.
  fill_frames([](int f) { return f == 84 ? 0xF4 : 0x1F; });
  mosaic_colours[23 * 128 + 31] = 0x804020;
  auto fb = new_frame(0x123456);
  fx_mosaic(0, CLIP_FRAMES, clip->data(), *fb);
  for (uint32_t p : *fb) ASSERT_EQ(p, 0x502814u);
}

TEST_F(Mosaic, CellColumnsStepThroughTheFrame) {
  // At t = 0, row 0 reads footage row 0 at column (x * 204) / 547.
  fill_frames([](int) { return 0; });
  uint8_t* frame84 = clip->data() + 84 * CLIP_FRAME_BYTES;
  for (int c = 0; c < 160; ++c) frame84[c] = static_cast<uint8_t>(c & 0x1F);
  auto fb = new_frame();
  fx_mosaic(0, CLIP_FRAMES, clip->data(), *fb);
  EXPECT_EQ(at(*fb, 0, 0), 0u);           // column 0
  EXPECT_EQ(at(*fb, 100, 0), 0x272727u);  // column 37: lum 40, 255 * 40 >> 8 = 39
  EXPECT_EQ(at(*fb, 319, 0), 0xAFAFAFu);  // column 118: lum 176 -> 175
}

TEST_F(Mosaic, ZoomHoldsAfter1450) {
  // Constant footage: the picture shows only the window.
  fill_frames([](int) { return 0x1F; });
  for (int k = 0; k < MOSAIC_PIXELS; ++k)
    mosaic_colours[k] = (k % 128) < 64 ? static_cast<uint32_t>(k) : 0xFF0000;
  auto draw = [](int t) {
    auto fb = new_frame();
    fx_mosaic(t, CLIP_FRAMES, clip->data(), *fb);
    return fb;
  };
  const auto f1449 = draw(1449), f1450 = draw(1450), f1451 = draw(1451), f5000 = draw(5000);
  EXPECT_TRUE(*f1449 == *f1451);
  EXPECT_TRUE(*f5000 == *f1451);
  EXPECT_FALSE(*f1450 == *f1451);
  // The window never reaches the right half of the picture.
  for (uint32_t p : *f1450) ASSERT_NE(p & 0xFF0000, 0xF70000u);

  // Footage that changes per frame: same window, other frames.
  fill_frames([](int f) { return f % 31; });
  const auto g1451 = draw(1451), g5000 = draw(5000);
  EXPECT_FALSE(*g1451 == *g5000);
}

TEST_F(Mosaic, CornersAtFullZoom) {
  // t = 1450: s = 1450^3 * 4.4444444444444444e-7 = 1354.944..., hx = 29.4054...,
  // hy = 22.1791..., left = 2.0945..., top = 1.3208..., du = trunc(12044.5...) =
  // 12044, phase 483.
  // Row 0: iy 1, fy trunc(0.3208... * 120) = 38; u = trunc(130.0945... * 65536) =
  // 8525874: k 130, sx (8525874 - 130 * 65536) / 547 = 6194 / 547 = 11, frame
  // (64 * 130 + 32 + 483) mod 783 = 222.
  // Row 239 (v after 239 steps = 45.49...): iy 45, fy 59; column 319: u =
  // 377624626 + 319 * 12044 = 381466662: k 5820, sx 47142 / 547 = 86, frame
  // (64 * 5820 + 32 * 45 + 483) mod 783 = 129.
  fill_frames([](int) { return 0; });
  clip->at(222 * CLIP_FRAME_BYTES + 38 * 160 + 11) = 0x1F;
  clip->at(129 * CLIP_FRAME_BYTES + 59 * 160 + 86) = 0x1F;
  mosaic_colours[130] = 0x804020;
  mosaic_colours[5820] = 0x20FF01;
  auto fb = new_frame(0x123456);
  fx_mosaic(1450, CLIP_FRAMES, clip->data(), *fb);
  EXPECT_EQ(at(*fb, 0, 0), 0x7C3E1Fu);      // lum 248: 0x80 * 248 >> 8 = 0x7C, ...
  EXPECT_EQ(at(*fb, 1, 0), 0u);             // u + 12044: sx 33
  EXPECT_EQ(at(*fb, 319, 239), 0x1FF700u);  // 0x20 -> 0x1F, 0xFF -> 0xF7, 0x01 -> 0
  EXPECT_EQ(at(*fb, 318, 239), 0u);         // sx 64
}

TEST_F(Mosaic, ColourChangedBetweenFramesIsShown) {
  // The corner cells of CornersAtFullZoom, drawn, recoloured, drawn again:
  // the second frame shows the new colours, not those of the first.
  fill_frames([](int) { return 0x1F; });
  auto draw = [] {
    auto fb = new_frame();
    fx_mosaic(1450, CLIP_FRAMES, clip->data(), *fb);
    return fb;
  };
  mosaic_colours[130] = 0x804020;
  mosaic_colours[5820] = 0x20FF01;
  const auto first = draw();
  EXPECT_EQ(at(*first, 0, 0), 0x7C3E1Fu);
  EXPECT_EQ(at(*first, 319, 239), 0x1FF700u);
  mosaic_colours[130] = 0x0000FF;
  mosaic_colours[5820] = 0xFFFFFF;
  const auto second = draw();
  EXPECT_EQ(at(*second, 0, 0), 0x0000F7u);
  EXPECT_EQ(at(*second, 319, 239), 0xF7F7F7u);
  mosaic_colours[130] = 0x804020;
  mosaic_colours[5820] = 0x20FF01;
  EXPECT_TRUE(*draw() == *first);
}

TEST(MosaicInit, ColoursArePaletteColoursOfTheMosaicPicture) {
  fx_mosaic_init();
  Picture pic{};
  pic.length = static_cast<int32_t>(mosaic_iff_size);
  const int result = iff_decode(&pic, mosaic_iff, IFF_ALLOCATE | IFF_LENGTH_GIVEN);
  if (result != IFF_OK || pic.width != 128 || pic.height != 48) {
    // No usable picture: the colours stay black.
    for (uint32_t c : mosaic_colours) ASSERT_EQ(c, 0u);
  } else {
    for (int k = 0; k < MOSAIC_PIXELS; ++k) {
      const uint8_t* rgb = pic.palette + 3 * pic.pixels[k];
      ASSERT_EQ(mosaic_colours[k], uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]);
    }
  }
  std::free(pic.pixels);
}

TEST(FrameOps, PixelOperations) {
  struct Case {
    const char* name;
    void (*op)(FrameBuffer&);
    uint32_t in, out;
  };
  const Case cases[] = {
      {"invert", fx_invert, 0x123456, 0xEDCBA9},
      {"clear", fx_clear, 0x123456, 0},
      {"grey", fx_grey_from_green, 0x123456, 0x343434},
      {"red", [](FrameBuffer& fb) { fx_mask(fb, 0xFF0000); }, 0x123456, 0x120000},
      {"green", [](FrameBuffer& fb) { fx_mask(fb, 0x00FF00); }, 0x123456, 0x003400},
      {"blue", [](FrameBuffer& fb) { fx_mask(fb, 0x0000FF); }, 0x123456, 0x000056},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fb = new_frame(c.in);
    c.op(*fb);
    for (uint32_t p : *fb) ASSERT_EQ(p, c.out);
  }
  // Inverting twice restores any frame.
  auto fb = new_frame();
  for (int i = 0; i < FB_PIXELS; ++i) (*fb)[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  const FrameBuffer before = *fb;
  fx_invert(*fb);
  fx_invert(*fb);
  EXPECT_TRUE(*fb == before);
}

}  // namespace
